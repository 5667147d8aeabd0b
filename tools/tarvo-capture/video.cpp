/*
 * Runs ffmpeg as a child process over the capture's PNG sequence and WAV file and waits for it. A
 * failed spawn and a failed encode each print a message and return false.
 */
#include "tools/tarvo-capture/video.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvo::capture {

bool encodeVideo(const std::string& dir, int fps, const std::string& video) {
    const std::string rate = std::to_string(fps);
    // %06d matches the six-digit padding of framePath, so ffmpeg reads the frames in order from
    // frame-000000.png.
    const std::string frames = dir + "/frame-%06d.png";
    const std::string sound = dir + "/soundtrack.wav";
    // -y overwrites an existing video, and -shortest ends the output with the shorter of the two
    // streams.
    const char* args[] = {"ffmpeg",      "-hide_banner", "-loglevel", "error",        "-y",
                          "-framerate",  rate.c_str(),   "-i",        frames.c_str(), "-i",
                          sound.c_str(), "-c:v",         "libx264",   "-pix_fmt",     "yuv420p",
                          "-c:a",        "aac",          "-b:a",      "192k",         "-shortest",
                          video.c_str(), nullptr};
    pid_t pid = 0;
    // The arguments go to ffmpeg as they are; no shell sees the file names.
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(args), environ) !=
        0) {
        std::fprintf(stderr,
                     "tarvo-capture: ffmpeg is not on the PATH; the frames and "
                     "soundtrack.wav are in %s (install ffmpeg to get %s)\n",
                     dir.c_str(), video.c_str());
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal or a nonzero exit counts as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tarvo-capture: ffmpeg could not encode %s\n", video.c_str());
        return false;
    }
    return true;
}

} // namespace tarvo::capture
