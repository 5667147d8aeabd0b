// A running show through the real main loop, its device lost and reset 100 times: every
// reset leaves the device's object count where it was, and the show goes on with the
// pictures it would have drawn without the reset.
#include "shell/app.h"
#include "tests/shell/offscreen_demo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::shell {
namespace {

constexpr int cycles = 100;
constexpr int framesBetweenLosses = 2;

// Before a loss, the next two frames are drawn on the intact device and the second one's
// picture kept; the scene and the random generator are then wound back, the device is
// lost, and the loop recovers and draws the same two frames again. The first frame after
// a reset reads the device's default render and sampler states, as the show's very first
// frame does, where without the reset it would read those the last frame left (the gears
// of the scene are drawn with the vignette's linear filtering and no depth test); from the
// second frame on the pictures must be equal.
class SoakLoop : public DemoLoop {
  public:
    explicit SoakLoop(Demo& demo) : DemoLoop(demo) {}

    void tickFrameClock() override { demo_.frameClock.frameTime = 1.0f / 60.0f; }
    void sleep(int) override { demo_.device->forceLost(false); } // the window is back
    void resetDevice() override {
        ++resets;
        DemoLoop::resetDevice();
    }

    void renderFrame() override {
        if (afterReset == 0 && ++frames % framesBetweenLosses == 0 && losses < cycles) {
            const scene::FrameState scene = demo_.frame;
            const platform::Random random = demo_.random;
            DemoLoop::renderFrame();
            DemoLoop::renderFrame();
            expected = backBuffer();
            demo_.frame = scene;
            demo_.random = random;
            liveBefore = demo_.device->liveObjectCount();
            demo_.device->forceLost(true);
            ++losses;
            afterReset = 1;
            return;
        }
        DemoLoop::renderFrame();
        if (afterReset == 1) {
            EXPECT_EQ(demo_.device->liveObjectCount(), liveBefore) << "after loss " << losses;
            afterReset = 2;
        } else if (afterReset == 2) {
            const bool same = backBuffer() == expected;
            EXPECT_TRUE(same) << "after loss " << losses;
            mismatches += !same;
            afterReset = 0;
            if (losses == cycles) demo_.window->postMessage({platform::MessageType::Quit, 0, 0});
        }
    }

    int frames = 0, losses = 0, resets = 0, mismatches = 0, afterReset = 0;
    std::size_t liveBefore = 0;
    std::vector<gfx::Argb> expected;

  private:
    std::vector<gfx::Argb> backBuffer() {
        return demo_.device->readPixels(*demo_.resources.savedBackBuffer);
    }
};

using DeviceLossSoak = OffscreenDemo;

TEST_F(DeviceLossSoak, HundredResetsLeakNothingAndTheShowGoesOnUnchanged) {
    std::string error;
    ASSERT_TRUE(startDevice(demo, error)) << error;
    // Past the curtains, the box near and the title fading in: every pass draws something.
    scene::OpeningState& o = demo.frame.opening;
    o.curtainsOpen = true;
    o.curtainWidth = 0.0f;
    o.litBoxOffset = -0.5f;
    o.litBoxDistance = 1.5f;

    SoakLoop loop(demo);
    runMainLoop(loop);
    EXPECT_EQ(loop.losses, cycles);
    EXPECT_EQ(loop.resets, cycles);
    EXPECT_EQ(loop.mismatches, 0);
}

} // namespace
} // namespace tarvo::shell
