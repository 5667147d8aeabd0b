// Seconds of music rendered per CPU second: the embedded song through the offline
// renderer (the replay engine, the 64-voice mixer and the ring's block fill), in
// rounds of 60 s of music. Prints the best and the median round.
//   bench_web_mixer [ROUNDS]                 native
//   node bench_web_mixer.js [ROUNDS]         WebAssembly
#include "assets/asset_table.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// Node's count of the process's CPU time: emscripten's clock() counts wall time.
EM_JS(double, cpu_seconds, (), {
    var usage = process.cpuUsage();
    return (usage.user + usage.system) / 1e6;
});
#else
double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
#endif

int main(int argc, char** argv) {
    using namespace tarvo;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const assets::Asset* song = assets::find("song.xm");
    music::Player player;
    if (!song ||
        !music::loadModuleFromMemory(player, song->data, static_cast<std::int32_t>(song->size))) {
        std::fprintf(stderr, "bench_web_mixer: the embedded song does not load\n");
        return 1;
    }
    constexpr double kSeconds = 600.0;
    constexpr int kChunk = 4410;
    std::vector<std::int16_t> chunk(2 * kChunk);
    std::vector<double> rates;
    std::uint32_t checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        music::OfflineRenderer renderer{player};
        const double start = cpu_seconds();
        if (!renderer.start(music::currentSong(player))) return 1;
        const auto total = static_cast<std::int64_t>(kSeconds * 44100);
        for (std::int64_t done = 0; done < total; done += kChunk) {
            renderer.render(chunk.data(), kChunk);
            checksum += static_cast<std::uint16_t>(chunk[kChunk]);
        }
        renderer.stop();
        const double cpu = cpu_seconds() - start;
        rates.push_back(kSeconds / cpu);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("mixer: %.1f s of music per CPU second (best), %.1f (median of %d); checksum %u\n",
                rates.back(), rates[rates.size() / 2], rounds, checksum);
    return 0;
}
