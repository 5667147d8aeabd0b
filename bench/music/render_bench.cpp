// Rendering throughput (seconds of music per CPU second) of the offline render
// path that `tarvo-xm render` uses, on the real songs of the public XM corpus
// (m_*.xm) and on the embedded song, side by side with Debian's libxmp and
// libopenmpt (linear interpolation for both) when they are installed.
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <benchmark/benchmark.h>

#ifdef TARVO_BENCH_LIBXMP
#include <xmp.h>
#endif
#ifdef TARVO_BENCH_LIBOPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tarvo::music;

// Each completed iteration renders this much music, so the rate counter adds kSeconds per
// iteration.
constexpr std::int64_t kSeconds = 30; // music rendered per iteration
// At 44100 frames per second, 30 s is 1,323,000 stereo frames.
constexpr std::int64_t kFrames = kSeconds * 44100;
// A tenth of a second per call: 1,323,000 / 4410 gives exactly 300 calls per iteration.
constexpr std::int64_t kChunk = 4410;

// A file that cannot be opened yields an empty vector rather than an error.
std::vector<unsigned char> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// kIsRate divides the total by the measured time, so 10 iterations (300 s of music) in 2 CPU
// seconds report 150.
void reportRate(benchmark::State& state) {
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kSeconds), benchmark::Counter::kIsRate);
}

// The file is taken by value, so the image that the memory source points into lives until this
// function returns.
void tarvoRender(benchmark::State& state, std::vector<unsigned char> file) {
    Player player;
    installMemorySource(player.source, file.data(), static_cast<std::int32_t>(file.size()));
    // Loading and freeing happen outside the timed loop, so only rendering is measured.
    XmModule* m = loadModule(player);
    if (!m) {
        state.SkipWithError("refused by the loader");
        return;
    }
    // Interleaved left and right samples, two per frame.
    std::vector<std::int16_t> buffer(2 * kChunk);
    for (auto _ : state) {
        // A fresh renderer per iteration starts the song from its beginning, so every iteration
        // renders the same first 30 seconds.
        OfflineRenderer r{player};
        r.start(m);
        for (std::int64_t done = 0; done < kFrames; done += kChunk) r.render(buffer.data(), kChunk);
        // Keeps the rendered samples observable so the render loop is not optimized away.
        benchmark::DoNotOptimize(buffer.data());
    }
    freeModule(player, m);
    reportRate(state);
}

#ifdef TARVO_BENCH_LIBXMP
void libxmpRender(benchmark::State& state, std::vector<unsigned char> file) {
    xmp_context ctx = xmp_create_context();
    // A refused module still needs its context freed before skipping.
    if (xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size())) != 0) {
        xmp_free_context(ctx);
        state.SkipWithError("refused by libxmp");
        return;
    }
    std::vector<std::int16_t> buffer(2 * kChunk);
    for (auto _ : state) {
        // Restarting the player each iteration rewinds to the song's start, matching the fresh
        // renderer above.
        xmp_start_player(ctx, 44100, 0);
        xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (std::int64_t done = 0; done < kFrames; done += kChunk) {
            // The size is in bytes: 4410 frames × 2 channels × 2 bytes = 17640.
            xmp_play_buffer(ctx, buffer.data(), static_cast<int>(kChunk * 4), 0);
        }
        // Ending the player keeps the module loaded for the next iteration; it is released after
        // the loop.
        xmp_end_player(ctx);
        benchmark::DoNotOptimize(buffer.data());
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    reportRate(state);
}
#endif

#ifdef TARVO_BENCH_LIBOPENMPT
void libopenmptRender(benchmark::State& state, std::vector<unsigned char> file) {
    openmpt_module* mod = openmpt_module_create_from_memory2(
        file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
        state.SkipWithError("refused by libopenmpt");
        return;
    }
    // A filter length of 2 selects linear interpolation, matching the libxmp setting.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    // -1 repeats the song without end, so a song shorter than 30 s keeps producing samples.
    openmpt_module_set_repeat_count(mod, -1);
    std::vector<std::int16_t> buffer(2 * kChunk);
    for (auto _ : state) {
        // Rewinds to the start so every iteration renders the same stretch.
        openmpt_module_set_position_seconds(mod, 0.0);
        for (std::int64_t done = 0; done < kFrames; done += kChunk) {
            // The count here is in frames, not bytes.
            openmpt_module_read_interleaved_stereo(mod, 44100, static_cast<std::size_t>(kChunk),
                                                   buffer.data());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    openmpt_module_destroy(mod);
    reportRate(state);
}
#endif

// Files in an older layout (version below 1.04), which our loader reads but the
// reference players may read as a different song: left out.
bool currentLayout(const std::vector<unsigned char>& file) {
    // The size check keeps indices 58 and 59 inside the image; files of 60 bytes or fewer are left
    // out.
    return file.size() > 60 && file[58] == 0x04 && file[59] == 0x01;
}

// Each song gets one entry per player, named player/song, so a filter can pick one player or one
// song.
void registerSong(const std::string& name, const std::vector<unsigned char>& file) {
    benchmark::RegisterBenchmark(("tarvo/" + name).c_str(), tarvoRender, file)
        ->Unit(benchmark::kMillisecond);
#ifdef TARVO_BENCH_LIBXMP
    benchmark::RegisterBenchmark(("libxmp/" + name).c_str(), libxmpRender, file)
        ->Unit(benchmark::kMillisecond);
#endif
#ifdef TARVO_BENCH_LIBOPENMPT
    benchmark::RegisterBenchmark(("libopenmpt/" + name).c_str(), libopenmptRender, file)
        ->Unit(benchmark::kMillisecond);
#endif
}

} // namespace

int main(int argc, char** argv) {
    const fs::path embedded = fs::path(TARVO_SOURCE_DIR) / "assets" / "song.xm";
    // The embedded song is registered without the layout check.
    if (fs::exists(embedded)) registerSong("embedded", readFile(embedded));
    const fs::path corpus = TARVO_CORPUS_DIR;
    if (fs::is_directory(corpus)) {
        std::vector<fs::path> songs;
        for (const auto& e : fs::directory_iterator(corpus)) {
            const std::string n = e.path().filename().string();
            // rfind at position 0 is a prefix test: only names beginning with m_ and ending in .xm
            // are kept.
            if (n.rfind("m_", 0) == 0 && e.path().extension() == ".xm") songs.push_back(e.path());
        }
        // Directory iteration order is unspecified; sorting keeps the benchmark order the same
        // between runs.
        std::sort(songs.begin(), songs.end());
        for (const fs::path& p : songs) {
            const auto file = readFile(p);
            // The stem becomes the song name, e.g. m_song.xm registers tarvo/m_song.
            if (currentLayout(file)) registerSong(p.stem().string(), file);
        }
    }
    // Registration must come before Initialize and RunSpecifiedBenchmarks, which parse the flags
    // and run only what was registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
