// tarvo-capture: the show rendered off screen at a fixed frame rate, written as PNG
// frames and a WAV soundtrack, optionally encoded to an MP4 file with ffmpeg.
#include "platform/window/window.h"
#include "shell/app.h"
#include "tools/tarvo-capture/frame_writer.h"
#include "tools/tarvo-capture/options.h"
#include "tools/tarvo-capture/soundtrack.h"
#include "tools/tarvo-capture/video.h"
#include "tools/writers/writers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvo;

// Reports a runtime failure with exit status 1; bad arguments exit with 2 instead.
int failure(const std::string& what) {
    std::fprintf(stderr, "tarvo-capture: %s\n", what.c_str());
    return 1;
}

void showProgress(std::int64_t done, std::int64_t total) {
    // The bar is drawn only on a terminal, so redirected output gets no carriage-return lines.
    if (!isatty(STDERR_FILENO)) return;
    constexpr int width = 40;
    // total is clamped to 1 to avoid dividing by zero; e.g. done 30 of 120 fills 10 of the 40
    // marks, prints the first 10 '#' by precision, pads with 30 spaces and shows 25%.
    const int filled = static_cast<int>(width * done / std::max<std::int64_t>(total, 1));
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  frame %lld/%lld", filled,
                 "########################################", width - filled, "",
                 static_cast<int>(100 * done / std::max<std::int64_t>(total, 1)),
                 static_cast<long long>(done), static_cast<long long>(total));
    if (done == total) std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = capture::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "tarvo-capture: %s\n%s", error.c_str(), capture::kUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(capture::kUsage, stdout);
        return 0;
    }
    const capture::CaptureOptions& o = *options;
    std::error_code ec;
    // The error_code overload reports failure in ec instead of throwing.
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) return failure("cannot make " + o.outDir + ": " + ec.message());

    // Off screen whatever display there is: a hidden window in the windowed shape.
    if (!platform::openDisplay(platform::DisplayKind::Offscreen, error))
        return failure("no off-screen display: " + error);
    shell::Demo demo;
    if (!shell::openWindow(demo, {.hidden = true}, error))
        return failure("the window could not be created: " + error);
    // Created before startDevice, so it is the player's output before any frame is rendered.
    capture::SoundtrackRecorder soundtrack(demo.player);
    if (!shell::startDevice(demo, error, o.seed))
        return failure("the graphics device could not be created: " + error);
    // A resource that failed to load has shown its message and asked the demo to end.
    for (platform::Message m; demo.window->peekMessage(m);)
        if (m.type == platform::MessageType::Quit)
            return failure("the show's resources could not be loaded");

    const std::string wavPath = o.outDir + "/soundtrack.wav";
    writers::WavWriter wav;
    if (!wav.open(wavPath, {})) return failure("cannot write " + wavPath);

    const std::int64_t total = capture::frameCount(o);
    const std::set<std::int64_t> wanted(o.frames.begin(), o.frames.end());
    // Every frame advances the show by exactly this time, e.g. 1/60 s at 60 fps, however long
    // rendering takes.
    const float frameTime = 1.0f / static_cast<float>(o.fps);
    // Frames are read from the back buffer; the hidden window needs no copy of them.
    demo.device->setPresentToWindow(false);
    capture::FrameWriter frames(demo.presentDesc.backBufferWidth,
                                demo.presentDesc.backBufferHeight);
    for (std::int64_t k = 0; k < total; ++k) {
        demo.frameClock.frameTime = frameTime;
        shell::renderFrame(demo);
        // An empty list means every frame is written.
        if (wanted.empty() || wanted.count(k)) {
            // After a failed write no more frames are read; the loop ends and finish reports the
            // path.
            if (frames.failed()) break;
            // nextBuffer blocks while every buffer is queued, which holds rendering to the
            // writer's pace.
            demo.device->readPixels(*demo.resources.savedBackBuffer, frames.nextBuffer());
            frames.submit(capture::framePath(o.outDir, k));
        }
        // Audio advances on every frame, written or not, so the soundtrack spans the whole
        // capture. samples hold two values per audio frame, hence the halving.
        soundtrack.advanceVideoFrame(k, o.fps);
        wav.write(soundtrack.samples().data(),
                  static_cast<std::int64_t>(soundtrack.samples().size() / 2));
        // Cleared so that the next frame appends only its own audio.
        soundtrack.clear();
        showProgress(k + 1, total);
    }

    // Frames and WAV are finished before shutdown, so both files are complete before ffmpeg reads
    // them.
    if (!frames.finish()) return failure("cannot write " + frames.failedPath());
    if (!wav.close()) return failure("cannot write " + wavPath);
    shell::shutdown(demo);
    demo.window.reset();
    platform::closeDisplay();

    // Exit status 1 when the encode fails.
    if (!o.video.empty()) return capture::encodeVideo(o.outDir, o.fps, o.video) ? 0 : 1;
    return 0;
}
