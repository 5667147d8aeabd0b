#pragma once
// The real demo on a hidden window (SDL's offscreen driver, Mesa's software renderer),
// for tests that run its start-up, frames and main loop.
#include "platform/window/window.h"
#include "shell/app.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::shell {

// A window in the windowed shape; the device is the test's to start.
class OffscreenDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::openDisplay(platform::DisplayKind::Any, error)) << error;
        ASSERT_TRUE(openWindow(demo, {.hidden = true}, error)) << error;
    }
    void TearDown() override {
        shutdown(demo);
        demo.window.reset();
        platform::closeDisplay();
    }

    Demo demo;
};

// The real loop, which presses Esc after `limit` frames and counts the resets.
struct EscapeAfterFrames : DemoLoop {
    EscapeAfterFrames(Demo& demo, int limit) : DemoLoop(demo), limit(limit) {}
    void renderFrame() override {
        DemoLoop::renderFrame();
        if (++frames == limit) demo_.window->postMessage({platform::MessageType::KeyDown, 0x1B, 0});
    }
    void resetDevice() override {
        ++resets;
        DemoLoop::resetDevice();
    }

    int limit, frames = 0, resets = 0;
};

} // namespace tarvo::shell
