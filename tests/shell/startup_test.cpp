#include "platform/clock/clock.h"
#include "platform/window/window.h"
#include "shell/app.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::shell {
namespace {

// The real window and device on SDL's offscreen driver with Mesa's software renderer.
class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::openDisplay(false, error)) << error;
        ASSERT_TRUE(openWindow(demo, false, true, error)) << error;
        ASSERT_TRUE(startDevice(demo, error)) << error;
        startFrameClock(demo.frameClock, platform::performanceFrequency(),
                        platform::performanceCounter());
    }
    void TearDown() override {
        shutdown(demo);
        demo.window.reset();
        platform::closeDisplay();
    }

    // Runs the loop for `passes` idle passes, then posts Esc.
    struct CountingLoop : DemoLoop {
        using DemoLoop::DemoLoop;
        Demo* demo = nullptr;
        int frames = 0, limit = 3, resets = 0;
        void renderFrame() override {
            DemoLoop::renderFrame();
            if (++frames == limit)
                demo->window->postMessage({platform::MessageType::keyDown, 0x1B, 0});
        }
        void resetDevice() override {
            ++resets;
            DemoLoop::resetDevice();
        }
    };

    Demo demo;
};

TEST_F(Startup, FirstFramesShowTheClosedCurtainsThenEscapeEndsTheLoop) {
    EXPECT_EQ(demo.presentParameters.backBufferWidth, 1280);
    EXPECT_EQ(demo.presentParameters.backBufferHeight, 720);
    EXPECT_TRUE(demo.presentParameters.windowed);
    EXPECT_EQ(demo.presentParameters.presentationInterval, 1);

    CountingLoop loop(demo);
    loop.demo = &demo;
    runMainLoop(loop);
    EXPECT_EQ(loop.frames, 3);

    const auto pixels = demo.device->readPixels(*demo.resources.savedBackBuffer);
    ASSERT_EQ(pixels.size(), 1280u * 720u);
    for (std::size_t i : {std::size_t{0}, pixels.size() / 2, pixels.size() - 1})
        EXPECT_EQ(pixels[i] & 0x00FFFFFFu, 0u) << i;
}

TEST_F(Startup, LossIsWaitedOutThenEveryResourceIsMadeAgain) {
    CountingLoop warmUp(demo); // the first frames also build the device's programs
    warmUp.demo = &demo;
    runMainLoop(warmUp);
    const std::size_t live = demo.device->liveObjectCount();
    ASSERT_NE(demo.resources.sceneTarget.texture, nullptr);

    CountingLoop loop(demo);
    loop.demo = &demo;
    loop.limit = 4;
    demo.device->forceLost(true);
    ASSERT_EQ(loop.testCooperativeLevel(), DeviceState::lost);
    demo.device->forceLost(false);
    runMainLoop(loop);

    EXPECT_EQ(loop.resets, 1);
    EXPECT_EQ(demo.device->liveObjectCount(), live);
    EXPECT_EQ(loop.testCooperativeLevel(), DeviceState::ok);
    EXPECT_NE(demo.resources.sceneTarget.texture, nullptr);
}

TEST_F(Startup, ReleaseAllLeavesOnlyTheDevicesOwnObjects) {
    const std::size_t live = demo.device->liveObjectCount();
    releaseAllResources(demo);
    const std::size_t bare = demo.device->liveObjectCount();
    EXPECT_LT(bare, live);
    for (int i = 0; i < 20; ++i) {
        createAllResources(demo);
        EXPECT_EQ(demo.device->liveObjectCount(), live);
        releaseAllResources(demo);
        EXPECT_EQ(demo.device->liveObjectCount(), bare);
    }
    createAllResources(demo);
}

} // namespace
} // namespace tarvo::shell
