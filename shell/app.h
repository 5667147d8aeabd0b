#pragma once
// The demo's process-wide state and its start-up, resource lifetime and shutdown.
#include "music/player.h"
#include "platform/clock/random.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "scene/frame.h"
#include "shell/frame_clock.h"
#include "shell/main_loop.h"
#include "techniques/graphics_resources.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvo::shell {

inline constexpr const char* kWindowTitle = "Tarvo Engine";

// One instance for the whole run; it owns everything the show uses, its music
// included, so two demos can run in one process.
struct Demo {
    std::unique_ptr<platform::Window> window;
    gfx::PresentDesc presentDesc; // the same record for creation and every reset
    std::unique_ptr<gfx::Device> device;
    platform::Random random;
    FrameClock frameClock;
    techniques::GraphicsResources resources;
    scene::FrameState frame;
    music::Player player{music::PlayerDesc{}}; // give it an output device before the first frame
};

struct WindowOptions {
    bool fullScreen = false; // the answer to the display-mode question
    bool hidden = false;     // never shown: off-screen rendering
};

// Opens the window in the chosen shape.
bool openWindow(Demo& demo, const WindowOptions& options, std::string& error);

// The device and everything the first frame needs: device, random seed, every graphics
// resource, the gear field and the song. The random generator takes `seed`, or the tick
// count as on screen. False and a reason when no device can be made.
bool startDevice(Demo& demo, std::string& error, std::optional<std::uint32_t> seed = std::nullopt);

// Every graphics resource, in a fixed order. A mesh that fails to load shows its message
// and asks the main loop to end; an effect that fails to build ends the process.
void createAllResources(Demo& demo);
void releaseAllResources(Demo& demo);

// Releases every resource and then the device.
void shutdown(Demo& demo);

// One frame of the show with the frame clock's current frame time. A pass that cannot
// select its technique ends the process (endOnEffectFailure).
void renderFrame(Demo& demo);

// An effect that cannot be built or a technique that cannot be selected: the message box
// with the failure's text and caption, then the end of the process with code 0 at once,
// releasing nothing.
[[noreturn]] void endOnEffectFailure(const techniques::EffectFailure& failure);

// The main loop's view of the demo: the real window, device, clock and frame.
class DemoLoop : public LoopHost {
  public:
    explicit DemoLoop(Demo& demo) : demo_(demo) {}
    bool peekMessage(platform::Message& message) override;
    void dispatchMessage(const platform::Message& message) override;
    DeviceState testCooperativeLevel() override;
    void sleep(int milliseconds) override;
    void releaseAllResources() override;
    void resetDevice() override;
    void createAllResources() override;
    void tickFrameClock() override;
    void renderFrame() override;

  protected:
    Demo& demo_;
};

} // namespace tarvo::shell
