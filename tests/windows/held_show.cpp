// held-show: the demo's show full screen, silent, with a fixed frame time and seed as
// tarvo-capture draws it, held at one frame: from then on every pass draws that frame
// again from the state the show had before it. A device loss while it is held must
// bring back the same picture. For the tests under Wine.
//   held-show FPS SEED FRAME
// It says on standard output "held" once the frame is on the screen, and "shown again"
// after a device reset once the frame has been drawn again.
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarvo;

// Frames drawn after a reset before the picture counts as shown again.
constexpr int kFramesAfterReset = 3;

class HeldLoop final : public shell::DemoLoop {
  public:
    HeldLoop(shell::Demo& demo, float frameTime, long heldFrame)
        : shell::DemoLoop(demo), frameTime_(frameTime), heldFrame_(heldFrame) {}

    void tickFrameClock() override { demo_.frameClock.frameTime = frameTime_; }

    void resetDevice() override {
        shell::DemoLoop::resetDevice();
        sinceReset_ = 0;
    }

    void renderFrame() override {
        if (frame_ == heldFrame_) {
            // The state the held frame starts from; the normal map is made again when
            // the resources are, so its flag stays the live one.
            if (!held_) {
                held_ = true;
                before_ = demo_.frame;
                randomBefore_ = demo_.random;
            } else {
                const bool normalMapReady = demo_.frame.normalMapReady;
                demo_.frame = before_;
                demo_.frame.normalMapReady = normalMapReady;
                demo_.random = randomBefore_;
            }
        }
        const bool visible = testCooperativeLevel() == shell::DeviceState::Ok;
        shell::DemoLoop::renderFrame();
        if (frame_ < heldFrame_) {
            ++frame_;
            return;
        }
        if (!visible) return;
        if (!said_) say("held");
        said_ = true;
        if (sinceReset_ >= 0 && ++sinceReset_ == kFramesAfterReset) say("shown again");
    }

  private:
    static void say(const char* what) {
        std::puts(what);
        std::fflush(stdout);
    }

    float frameTime_;
    long heldFrame_;
    long frame_ = 0;
    bool held_ = false, said_ = false;
    int sinceReset_ = -1; // frames shown since the latest reset; -1 before the first
    scene::FrameState before_;
    platform::Random randomBefore_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: held-show FPS SEED FRAME\n", stderr);
        return 2;
    }
    const int fps = std::atoi(argv[1]);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const long frame = std::atol(argv[3]);
    std::string error;
    if (!platform::openDisplay(platform::DisplayKind::Visible, error)) {
        std::fprintf(stderr, "held-show: %s\n", error.c_str());
        return 1;
    }
    platform::showCursor(false);
    shell::Demo demo;
    if (!shell::openWindow(demo, {.fullScreen = true}, error) ||
        !shell::startDevice(demo, error, seed)) {
        std::fprintf(stderr, "held-show: %s\n", error.c_str());
        return 1;
    }
    HeldLoop loop(demo, 1.0f / static_cast<float>(fps), frame);
    shell::runMainLoop(loop);
    shell::shutdown(demo);
    platform::showCursor(true);
    demo.window.reset();
    platform::closeDisplay();
    return 0;
}
