// tarvo: the demo. No options, no files, no configuration.
#include "music/player.h"
#include "platform/audio/sdl_ring_device.h"
#include "platform/clock/clock.h"
#include "platform/window/message_box.h"
#include "platform/window/power.h"
#include "platform/window/window.h"
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The shell's way to fail: the message in a message box, then the exit code.
int fail(const char* what, const std::string& reason) {
    const std::string text = std::string(what) + ": " + reason;
    tarvo::platform::showMessage(text.c_str(), tarvo::shell::kWindowTitle);
    return EXIT_FAILURE;
}

} // namespace

int main() {
    using namespace tarvo;
    std::string error;
    // Without a display there is no screen for a message box: the message goes to stderr.
    if (!platform::openDisplay(platform::DisplayKind::Visible, error)) {
        std::fprintf(stderr,
                     "tarvo: no display could be opened (%s). To watch the show without one, "
                     "render it: tarvo-capture --out DIR --video show.mp4\n",
                     error.c_str());
        return EXIT_FAILURE;
    }

    const bool fullScreen = platform::askYesNo("Full Screen ?", "Screen Mode");
    if (fullScreen) platform::showCursor(false);

    audio::SdlRingDevice speakers;
    shell::Demo demo;
    music::setOutputDevice(demo.player, &speakers);
    if (!shell::openWindow(demo, {.fullScreen = fullScreen}, error))
        return fail("the window could not be created", error);
    platform::refuseSleep();
    if (!shell::startDevice(demo, error))
        return fail("the graphics device could not be created", error);
    shell::startFrameClock(demo.frameClock, platform::performanceFrequency(),
                           platform::performanceCounter());

    shell::DemoLoop loop(demo);
    shell::runMainLoop(loop);

    shell::shutdown(demo);
    platform::showCursor(true);
    demo.window.reset();
    platform::closeDisplay();
    // Like the end of a process: the music thread is not stopped first, it ends with us.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
