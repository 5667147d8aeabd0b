// One frame of the show on the software renderer, whole and by pass, each waited for
// with finish(). The show is past its curtains: the box near, every pass draws.
//   build-perf/bench/gfx/bench_gfx_frame --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "platform/window/window.h"
#include "scene/bind_target.h"
#include "scene/gear_field.h"
#include "shell/app.h"
#include "techniques/full_screen_passes.h"
#include "techniques/lit_box_pass.h"
#include "techniques/loaded_mesh.h"
#include "tools/tarvo-capture/writers.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarvo;

constexpr float sixtieth = 1.0f / 60.0f;

struct Show {
    Show() {
        std::string error;
        if (!platform::openDisplay(false, error) || !shell::openWindow(demo, false, true, error) ||
            !shell::startDevice(demo, error)) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            std::exit(1);
        }
        demo.frame.musicStarted = 1; // the frame alone
        scene::OpeningState& o = demo.frame.opening;
        o.curtainsOpen = 1;
        o.curtainWidth = 0.0f;
        o.litBoxOffset = -0.5f;
        o.litBoxDistance = 1.5f;
        for (int i = 0; i < 5; ++i) frame();
        demo.device->finish();
    }
    void frame() {
        demo.frameClock.frameTime = sixtieth;
        shell::renderFrame(demo);
    }
    shell::Demo demo;
};

Show& show() {
    static Show* s = new Show(); // lives as long as the process, like the demo's
    return *s;
}

class PlainGears final : public scene::GearDrawer {
  public:
    PlainGears(shell::Demo& d) : d_(d) {}
    void place(const scene::GearPlacement& p) override {
        scene::worldTransform(*d_.device, scene::sharedTransforms(), p.rotationX, p.rotationY,
                              p.rotationZ, p.x, p.y, p.z, p.scale);
    }
    void draw() override {
        d_.device->setTexture(0, d_.resources.baseMap.get());
        techniques::drawMesh(*d_.device, d_.resources.gearMesh);
    }

  private:
    shell::Demo& d_;
};

void BM_Frame(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state) {
        s.frame();
        s.demo.device->finish();
    }
    state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene target: clear and 200 gears (no box), as the frame's steps 5-7.
void BM_GearScene(benchmark::State& state) {
    Show& s = show();
    gfx::Device& device = *s.demo.device;
    PlainGears gears(s.demo);
    for (auto _ : state) {
        scene::bindAndClear(device, s.demo.resources.sceneTarget, scene::sceneClear, 0);
        scene::camera(device, scene::sharedTransforms(), 0, 0, -1, 0, 0, 0, 45);
        scene::updateAndDrawGearField(s.demo.frame.gearField, s.demo.random,
                                      s.demo.frame.sceneClock, 0.0f, 0, 0, 0, 1.0f, gears);
        device.finish();
    }
}
BENCHMARK(BM_GearScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth target: box and gears through the depth pass, as steps 9-10.
void BM_DepthPass(benchmark::State& state) {
    Show& s = show();
    gfx::Device& device = *s.demo.device;
    techniques::GraphicsResources& r = s.demo.resources;
    PlainGears gears(s.demo);
    for (auto _ : state) {
        scene::bindAndClear(device, r.depthTarget, scene::sceneClear, 1);
        techniques::depthPass(device, r, scene::sharedTransforms(), [&] {
            scene::updateAndDrawGearField(s.demo.frame.gearField, s.demo.random,
                                          s.demo.frame.sceneClock, 0.0f, 0, 0, 0, 1.0f, gears);
        });
        device.finish();
    }
}
BENCHMARK(BM_DepthPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps 11-14 and present: two blurs, the mix by depth, the vignette.
void BM_PostPasses(benchmark::State& state) {
    Show& s = show();
    gfx::Device& device = *s.demo.device;
    techniques::GraphicsResources& r = s.demo.resources;
    scene::Transforms& t = scene::sharedTransforms();
    const int steps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        scene::bindAndClear(device, r.firstBlurTarget, scene::blurClear, 1);
        techniques::depthOfFieldPass(device, r.effects, t, r.sceneTarget.texture.get(), nullptr,
                                     nullptr, 0);
        if (steps < 2) {
            device.finish();
            continue;
        }
        scene::bindAndClear(device, r.secondBlurTarget, scene::blurClear, 1);
        techniques::depthOfFieldPass(device, r.effects, t, r.firstBlurTarget.texture.get(), nullptr,
                                     nullptr, 1);
        if (steps < 3) {
            device.finish();
            continue;
        }
        scene::bindAndClear(device, r.combinedTarget, scene::blurClear, 1);
        techniques::depthOfFieldPass(device, r.effects, t, r.sceneTarget.texture.get(),
                                     r.secondBlurTarget.texture.get(), r.depthTarget.texture.get(),
                                     2);
        if (steps < 4) {
            device.finish();
            continue;
        }
        scene::bindTarget(device, r.savedBackBuffer.get(), r.savedDepthSurface.get(), nullptr, 0);
        scene::clearTarget(device, scene::backBufferClear);
        techniques::framePass(device, r.effects, t, r.combinedTarget.texture.get(), 1, 0);
        if (steps >= 5) device.present();
        device.finish();
    }
}
// Arg: how many of blur 1, blur 2, mix, vignette, present.
BENCHMARK(BM_PostPasses)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// tarvo-capture's frame file: one frame of the show read back and written as PNG by the
// capture's writer, and, side by side, by stb_image_write as the capture used to.
std::vector<gfx::Argb> frameForPng() {
    Show& s = show();
    s.frame();
    return s.demo.device->readPixels(*s.demo.resources.savedBackBuffer);
}

void BM_ReadBackFrame(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.demo.device->readPixels(*s.demo.resources.savedBackBuffer));
}
BENCHMARK(BM_ReadBackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePng(benchmark::State& state) {
    const std::vector<gfx::Argb> pixels = frameForPng();
    for (auto _ : state)
        if (!capture::writeFramePng("/tmp/tarvo-bench-frame.png", pixels, 1280, 720))
            state.SkipWithError("cannot write");
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePngStb(benchmark::State& state) {
    const std::vector<gfx::Argb> pixels = frameForPng();
    for (auto _ : state) {
        std::vector<std::uint8_t> rgb(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            rgb[3 * i + 0] = static_cast<std::uint8_t>(pixels[i] >> 16);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
        }
        if (!stbi_write_png("/tmp/tarvo-bench-frame-stb.png", 1280, 720, 3, rgb.data(), 1280 * 3))
            state.SkipWithError("cannot write");
    }
}
BENCHMARK(BM_WritePngStb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
