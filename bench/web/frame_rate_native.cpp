// Frames per second of the show natively, drawn as the page draws it: the same frames
// (fixed 1/60 s frame time, seed 1, 1280x720), each presented to the window, and the song
// playing through the speakers (SDL's dummy driver takes the sound at a sound card's
// pace), on Mesa's software renderer. bench/web/frame_rate.py runs it beside the page.
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
//   bench_web_frame_rate_native SECONDS [--shown]
// Counts the frames drawn in SECONDS after one second of warm-up, waits for the last of
// them, and prints the rate and the CPU time of the process (every thread: the frame,
// Mesa's, the music's) per frame in milliseconds. The window is hidden, on SDL's
// off-screen driver; with --shown it is shown on the display SDL finds (an X server),
// each frame reaching the screen as a browser's does. "measuring" is printed when the
// counted frames begin, so that a caller can measure the display server beside them.
#include "music/playback.h"
#include "music/player.h"
#include "platform/audio/speakers.h"
#include "platform/window/window.h"
#include "shell/app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvo;
    using Clock = std::chrono::steady_clock;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const bool shown = argc > 2 && std::strcmp(argv[2], "--shown") == 0;
    std::string error;
    if (!platform::openDisplay(shown ? platform::DisplayKind::Visible
                                     : platform::DisplayKind::Offscreen,
                               error)) {
        std::fprintf(stderr, "bench_web_frame_rate_native: no display: %s\n", error.c_str());
        return 1;
    }
    const std::unique_ptr<audio::RingDevice> speakers = audio::createSpeakers();
    shell::Demo demo;
    music::setOutputDevice(demo.player, speakers.get());
    if (!shell::openWindow(demo, {.hidden = !shown}, error) || !shell::startDevice(demo, error, 1)) {
        std::fprintf(stderr, "bench_web_frame_rate_native: %s\n", error.c_str());
        return 1;
    }
    const auto frame = [&] {
        demo.frameClock.frameTime = 1.0f / 60.0f;
        for (platform::Message m; demo.window->peekMessage(m);) {}
        shell::renderFrame(demo);
    };
    const auto warmUpEnd = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < warmUpEnd) frame();
    demo.device->finish();

    std::printf("measuring\n");
    std::fflush(stdout);
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long frames = 0;
    for (; Clock::now() < end; ++frames) frame();
    demo.device->finish();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    std::printf("%.2f %.2f\n", static_cast<double>(frames) / elapsed,
                1000.0 * cpu / static_cast<double>(frames));

    music::stopPlayback(demo.player, music::currentSong(demo.player));
    shell::shutdown(demo);
    demo.window.reset();
    platform::closeDisplay();
    return 0;
}
