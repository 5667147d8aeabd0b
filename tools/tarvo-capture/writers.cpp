#include "tools/tarvo-capture/writers.h"

#include "music/playback.h"

#include <zlib.h>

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

namespace {

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
              std::size_t size) {
    putBig32(out, static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    putBig32(out, static_cast<std::uint32_t>(
                      crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
}

} // namespace

// Each row is stored with the Up filter and deflated at zlib's fastest level: a frame
// takes a few milliseconds instead of the hundreds a thorough filter search costs, and
// decodes to the same pixels.
bool writeFramePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
                   int height) {
    if (pixels.size() != static_cast<std::size_t>(width) * height || width <= 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> rows((rowBytes + 1) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = static_cast<std::uint8_t>(src[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(src[x]);
        }
        std::uint8_t* out = rows.data() + (rowBytes + 1) * static_cast<std::size_t>(y);
        out[0] = 2; // Up
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
        row.swap(above);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()),
                  Z_BEST_SPEED) != Z_OK)
        return false;

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, filtered, not interlaced
    putChunk(file, "IHDR", header.data(), header.size());
    putChunk(file, "IDAT", packed.data(), packedSize);
    putChunk(file, "IEND", nullptr, 0);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && written;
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

namespace {

void wavHeader(std::FILE* f, std::uint32_t dataBytes) {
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
}

} // namespace

bool WavStream::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    wavHeader(file_, 0); // the sizes are written when the stream is finished
    return true;
}

void WavStream::append(const std::vector<std::int16_t>& samples) {
    if (!file_) return;
    for (std::int16_t s : samples) put16(file_, static_cast<std::uint16_t>(s));
    dataBytes_ += samples.size() * 2;
}

bool WavStream::finish() {
    if (!file_) return false;
    const bool fits = dataBytes_ <= 0xFFFFFFFFu - 36;
    std::rewind(file_);
    wavHeader(file_, static_cast<std::uint32_t>(dataBytes_));
    const bool ok = fits && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok && closed;
}

WavStream::~WavStream() {
    if (file_) std::fclose(file_);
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
