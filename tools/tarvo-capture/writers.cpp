#include "tools/tarvo-capture/writers.h"

#include "music/playback.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvo::capture {

std::string framePath(const std::string& dir, std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return dir + "/" + name;
}

bool writeFramePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
                   int height) {
    if (pixels.size() != static_cast<std::size_t>(width) * height) return false;
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i + 0] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

namespace {

void put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, music::kSampleRate);
    put32(f, music::kSampleRate * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (std::int16_t s : samples) put16(f, static_cast<std::uint16_t>(s));
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

SoundtrackRecorder::SoundtrackRecorder() {
    music::setOutputDevice(&device_);
}

SoundtrackRecorder::~SoundtrackRecorder() {
    if (music::XmModule* playing = music::playingModule()) music::stopPlayback(playing);
    music::setOutputDevice(nullptr);
}

void SoundtrackRecorder::advanceVideoFrame(std::int64_t frame, int fps) {
    const std::int32_t frames = music::framesForVideoFrame(frame, fps);
    const std::size_t at = samples_.size();
    samples_.resize(at + static_cast<std::size_t>(frames) * 2);
    // Before the song starts (or when it cannot) the device plays silence.
    device_.advance(samples_.data() + at, frames);
    if (music::playingModule()) music::serviceRing();
}

bool encodeVideo(const std::string& dir, int fps, const std::string& video) {
    const std::string rate = std::to_string(fps);
    const std::string frames = dir + "/frame-%06d.png";
    const std::string sound = dir + "/soundtrack.wav";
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tarvo-capture: ffmpeg could not encode %s\n", video.c_str());
        return false;
    }
    return true;
}

} // namespace tarvo::capture
