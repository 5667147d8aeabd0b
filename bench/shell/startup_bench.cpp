// Start-up, step by step, on SDL's offscreen driver and the software renderer: the
// context, the textures, the meshes, the effects, the song, the one-second pre-fill, and
// the whole way from nothing to the first presented frame (without the question).
//   build-perf/bench/shell/bench_shell_startup --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
// Peak memory: run one benchmark per process under /usr/bin/time -f %M, e.g.
//   --benchmark_filter=BM_Context/ against --benchmark_filter=BM_StartToFirstFrame
#include "assets/asset_table.h"
#include "music/offline_render.h"
#include "music/playback.h"
#include "music/xm_module.h"
#include "platform/gfx/image.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "techniques/effect_library.h"
#include "techniques/loaded_mesh.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarvo;

const assets::Asset& asset(const char* name) {
    const assets::Asset* a = assets::find(name);
    if (!a) std::abort();
    return *a;
}

// A window and a device, as the demo makes them.
struct Context {
    Context() {
        std::string error;
        if (!platform::openDisplay(false, error) || !shell::openWindow(demo, false, true, error)) {
            std::fprintf(stderr, "no display: %s\n", error.c_str());
            std::exit(1);
        }
        gfx::PresentParameters pp;
        pp.backBufferWidth = 1280;
        pp.backBufferHeight = 720;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.presentationInterval = 1;
        demo.presentParameters = pp;
        demo.device = gfx::createDevice(*demo.window, pp, error);
        if (!demo.device) std::exit(1);
    }
    ~Context() {
        demo.device.reset();
        demo.window.reset();
        platform::closeDisplay();
    }
    shell::Demo demo;
};

void BM_Context(benchmark::State& state) {
    for (auto _ : state) {
        Context c;
        c.demo.device->present(); // a bare context's first frame
        c.demo.device->finish();
    }
}
BENCHMARK(BM_Context)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Textures(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    for (auto _ : state) {
        const assets::Asset& base = asset("basemap.jpg");
        const assets::Asset& title = asset("title.png");
        auto a =
            gfx::createTextureFromFileInMemory(device, base.data, base.size, 256, 256, 0xFF000000);
        auto b = gfx::createTextureFromFileInMemory(device, title.data, title.size, 512, 512,
                                                    0xFF000000);
        device.finish();
    }
}
BENCHMARK(BM_Textures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Meshes(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    const auto fail = [](const char*) { std::abort(); };
    for (auto _ : state) {
        techniques::LoadedMesh gear, box;
        const assets::Asset& g = asset("gear.x");
        const assets::Asset& b = asset("litbox.x");
        techniques::loadMesh(device, g.data, g.size, gear, fail);
        techniques::loadMesh(device, b.data, b.size, box, fail);
        device.finish();
        techniques::releaseMesh(box);
        techniques::releaseMesh(gear);
    }
}
BENCHMARK(BM_Meshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Effects(benchmark::State& state) {
    Context c;
    gfx::Device& device = *c.demo.device;
    for (auto _ : state) {
        techniques::Effects effects;
        techniques::EffectFailure failure;
        if (!techniques::buildEffects(device, techniques::embeddedEffectSources(), effects,
                                      failure))
            std::abort();
        device.finish();
        techniques::releaseEffects(effects);
    }
}
BENCHMARK(BM_Effects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SongLoad(benchmark::State& state) {
    const assets::Asset& song = asset("song.xm");
    for (auto _ : state) {
        if (!music::loadModuleFromMemory(song.data, static_cast<std::int32_t>(song.size)))
            std::abort();
        music::freeModule(music::currentSong());
    }
}
BENCHMARK(BM_SongLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starting the song: the whole ring (one second) mixed before the first block plays.
void BM_PreFill(benchmark::State& state) {
    const assets::Asset& song = asset("song.xm");
    music::VirtualRingDevice speakers;
    music::setOutputDevice(&speakers);
    for (auto _ : state) {
        state.PauseTiming();
        if (!music::loadModuleFromMemory(song.data, static_cast<std::int32_t>(song.size)))
            std::abort();
        state.ResumeTiming();
        if (!music::startSong()) std::abort();
        state.PauseTiming();
        music::stopPlayback(music::currentSong());
        music::freeModule(music::currentSong());
        state.ResumeTiming();
    }
    music::setOutputDevice(nullptr);
}
BENCHMARK(BM_PreFill)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the first presented frame, the music started on a virtual device.
void BM_StartToFirstFrame(benchmark::State& state) {
    music::VirtualRingDevice speakers;
    music::setOutputDevice(&speakers);
    for (auto _ : state) {
        std::string error;
        shell::Demo demo;
        if (!platform::openDisplay(false, error) || !shell::openWindow(demo, false, true, error) ||
            !shell::startDevice(demo, error))
            std::abort();
        shell::renderFrame(demo); // frame time 0: the clock has not ticked
        demo.device->finish();
        state.PauseTiming();
        music::stopPlayback(music::currentSong());
        music::freeModule(music::currentSong());
        shell::shutdown(demo);
        demo.window.reset();
        platform::closeDisplay();
        state.ResumeTiming();
    }
    music::setOutputDevice(nullptr);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
