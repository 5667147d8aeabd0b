/*
 * Drives a demo on an offscreen device through its start, its first frames, a device loss and
 * reset, repeated resource creation and release, and a technique that cannot be selected. The
 * fixture starts the device and the frame clock before each test. The tests compare live object
 * counts on the device to check that creating and releasing stay balanced.
 */
#include "platform/clock/clock.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "techniques/effect_library.h"
#include "tests/shell/offscreen_demo.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::shell {
namespace {

class Startup : public OffscreenDemo {
  protected:
    void SetUp() override {
        OffscreenDemo::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the fatal
        // failure is checked here to avoid starting a device on a fixture that did not set up.
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(startDevice(demo, error)) << error;
        startFrameClock(demo.frameClock, platform::performanceFrequency(),
                        platform::performanceCounter());
    }
};

TEST_F(Startup, FirstFramesShowTheClosedCurtainsThenEscapeEndsTheLoop) {
    EXPECT_EQ(demo.presentDesc.backBufferWidth, 1280);
    EXPECT_EQ(demo.presentDesc.backBufferHeight, 720);
    EXPECT_TRUE(demo.presentDesc.windowed);
    EXPECT_EQ(demo.presentDesc.presentationInterval, 1);

    EscapeAfterFrames loop(demo, 3);
    runMainLoop(loop);
    EXPECT_EQ(loop.frames, 3);

    const auto pixels = demo.device->readPixels(*demo.resources.savedBackBuffer);
    ASSERT_EQ(pixels.size(), 1280u * 720u);
    // The first, middle and last pixels are compared with the alpha byte masked off, so only their
    // colour has to be black.
    for (std::size_t i : {std::size_t{0}, pixels.size() / 2, pixels.size() - 1})
        EXPECT_EQ(pixels[i] & 0x00FFFFFFu, 0u) << i;
}

TEST_F(Startup, LossIsWaitedOutThenEveryResourceIsMadeAgain) {
    EscapeAfterFrames warmUp(demo, 3); // the first frames also build the device's programs
    runMainLoop(warmUp);
    // The count is taken after the warm-up, so objects made during the first frames are already
    // part of the baseline.
    const std::size_t live = demo.device->liveObjectCount();
    ASSERT_NE(demo.resources.sceneTarget.texture, nullptr);
    const std::uint64_t savedDepth = demo.resources.savedDepthSurface->id();
    const std::uint64_t targetDepth = demo.resources.sceneTarget.depthSurface->id();

    EscapeAfterFrames loop(demo, 4);
    demo.device->forceLost(true);
    // The loss is seen before the loop runs; clearing it afterwards lets the loop find the device
    // resettable and reset it once.
    ASSERT_EQ(loop.testCooperativeLevel(), DeviceState::Lost);
    demo.device->forceLost(false);
    runMainLoop(loop);

    EXPECT_EQ(loop.resets, 1);
    // The same count after the reset means every object released for the reset was made again and
    // none was left over.
    EXPECT_EQ(demo.device->liveObjectCount(), live);
    EXPECT_EQ(loop.testCooperativeLevel(), DeviceState::Ok);
    ASSERT_NE(demo.resources.sceneTarget.texture, nullptr);
    // New objects, and the saved surfaces fetched again from the reset device.
    EXPECT_NE(demo.resources.savedDepthSurface->id(), savedDepth);
    EXPECT_NE(demo.resources.sceneTarget.depthSurface->id(), targetDepth);
}

TEST_F(Startup, ReleaseAllLeavesOnlyTheDevicesOwnObjects) {
    const std::size_t live = demo.device->liveObjectCount();
    releaseAllResources(demo);
    const std::size_t bare = demo.device->liveObjectCount();
    EXPECT_LT(bare, live);
    // Again with nothing left to release, as after a failed creation: every step is skipped.
    releaseAllResources(demo);
    EXPECT_EQ(demo.device->liveObjectCount(), bare);
    EXPECT_EQ(demo.resources.litBoxMesh.mesh, nullptr);
    EXPECT_EQ(demo.resources.screenQuad, nullptr); // the full-screen passes' one buffer
    // Twenty cycles must land on the same two counts each time, so a leak or a double release in
    // either step shows at once.
    for (int i = 0; i < 20; ++i) {
        createAllResources(demo);
        EXPECT_EQ(demo.device->liveObjectCount(), live);
        releaseAllResources(demo);
        EXPECT_EQ(demo.device->liveObjectCount(), bare);
    }
    createAllResources(demo);
}

using StartupDeathTest = Startup;

// The shell's answer to a pass that cannot select its technique: the pass's message,
// then the end of the process with code 0.
TEST_F(StartupDeathTest, UnselectableTechniqueShowsThePasssMessageAndExitsWithCodeZero) {
    // The threadsafe style re-runs the test binary up to the death statement instead of forking
    // the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<gfx::Effect>& frameShader = demo.resources.effects.frameShader;
    std::string source(*techniques::embeddedEffectSources()[3]);
    // 21 is the length of "technique FrameShader", so only the technique's name changes and the
    // effect still compiles.
    source.replace(source.find("technique FrameShader"), 21, "technique Renamed");
    std::string errors;
    frameShader = gfx::Effect::create(*demo.device, source, errors);
    ASSERT_NE(frameShader, nullptr) << errors;
    EXPECT_EXIT(renderFrame(demo), ::testing::ExitedWithCode(0),
                "frameShader: Error - frameShader");
}

} // namespace
} // namespace tarvo::shell
