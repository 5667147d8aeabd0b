/*
 * Writes the capture's files. PNG frames go through an encoder that keeps one zlib stream and its
 * row and output buffers across frames. The WAV stream writes its header with zero sizes on open
 * and rewrites it with the real sizes on finish. Frame naming, soundtrack recording through the
 * music library's global output, and the ffmpeg encode are here as well. A PNG goes from ARGB
 * pixels to Up-filtered RGB rows, then one deflate call, then the signature and the IHDR, IDAT and
 * IEND chunks. A WavStream needs open, any number of appends, then finish.
 */
#include "tools/tarvo-capture/writers.h"

#include "music/playback.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvo::capture {

// Frame 42 gives DIR/frame-000042.png; the 32 bytes hold any 64-bit number.
std::string framePath(const std::string& dir, std::int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return dir + "/" + name;
}

namespace {

// Most significant byte first, as PNG stores integers: 1280 becomes 00 00 05 00.
void putBig32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Length, type, data, CRC of type and data.
bool putChunk(std::FILE* f, const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8], tail[4];
    putBig32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    // The CRC covers type and data but not the length; IEND has no data, so only its type is
    // summed.
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    putBig32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(head, 1, 8, f) == 8 &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail, 1, 4, f) == 4;
}

} // namespace

// Each row is stored with the Up filter and deflated at zlib's fastest level: a frame
// takes a few milliseconds instead of the hundreds a thorough filter search costs, and
// decodes to the same pixels.
PngEncoder::PngEncoder() : stream_(std::make_unique<z_stream_s>()) {
    // If zlib cannot start, stream_ is emptied, every write returns false and the destructor skips
    // deflateEnd.
    if (deflateInit(stream_.get(), Z_BEST_SPEED) != Z_OK) stream_.reset();
}

PngEncoder::~PngEncoder() {
    if (stream_) deflateEnd(stream_.get());
}

bool PngEncoder::write(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
                       int height) {
    // The pixel count must match exactly: 1280 by 720 needs 921600.
    if (!stream_ || width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * height)
        return false;
    // 1. RGB rows, each the difference from the row above (Up; above the first row is 0).
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Each row takes a filter byte and 3 bytes per pixel: 3841 bytes at width 1280.
    rows_.resize((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* above = y > 0 ? row - width : nullptr;
        std::uint8_t* out = rows_.data() + (rowBytes + 1) * static_cast<std::size_t>(y);
        *out++ = 2; // Up
        for (int x = 0; x < width; ++x) {
            // Alpha is dropped, and each channel's difference wraps mod 256: red 0x10 under 0x30
            // stores 0xE0, which a decoder adds back to 0x30 to get 0x10. The first row subtracts
            // 0 and stores the pixels as they are.
            const std::uint32_t c = row[x], a = above ? above[x] : 0u;
            out[3 * x + 0] = static_cast<std::uint8_t>((c >> 16) - (a >> 16));
            out[3 * x + 1] = static_cast<std::uint8_t>((c >> 8) - (a >> 8));
            out[3 * x + 2] = static_cast<std::uint8_t>(c - a);
        }
    }
    // 2. Deflate them in one go.
    z_stream_s& z = *stream_;
    // The reset clears the previous frame's stream state but keeps zlib's allocations.
    if (deflateReset(&z) != Z_OK) return false;
    // deflateBound is the worst case, so one Z_FINISH call can compress everything; any result but
    // Z_STREAM_END fails the frame.
    packed_.resize(deflateBound(&z, static_cast<uLong>(rows_.size())));
    z.next_in = rows_.data();
    z.avail_in = static_cast<uInt>(rows_.size());
    z.next_out = packed_.data();
    z.avail_out = static_cast<uInt>(packed_.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
    // 3. Signature, header, data, end.
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13] = {};
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8; // bits per channel; then RGB, deflate, filtered rows, not interlaced
    header[9] = 2;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // total_out counts the bytes deflated since the reset, which is this frame's compressed size.
    const bool written =
        std::fwrite(signature, 1, 8, f) == 8 && putChunk(f, "IHDR", header, sizeof header) &&
        putChunk(f, "IDAT", packed_.data(), z.total_out) && putChunk(f, "IEND", nullptr, 0);
    // The file is closed even after a failed write; either failure returns false.
    return std::fclose(f) == 0 && written;
}

bool writeFramePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
                   int height) {
    // A new encoder per call, so nothing is reused between frames.
    return PngEncoder().write(path, pixels, width, height);
}

namespace {

// Least significant byte first, as RIFF stores integers.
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

// A 44-byte header for 16-bit stereo PCM: the byte rate is kSampleRate × 2 channels × 2 bytes, and
// each block holds one 4-byte stereo frame.
void wavHeader(std::FILE* f, std::uint32_t dataBytes) {
    std::fwrite("RIFF", 1, 4, f);
    // RIFF counts the bytes after this field: the 36 remaining header bytes plus the data.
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
    // Two bytes per sample.
    dataBytes_ += samples.size() * 2;
}

bool WavStream::finish() {
    if (!file_) return false;
    // Both size fields are 32 bits and the RIFF one adds 36, so larger data returns false, though
    // a header is still written.
    const bool fits = dataBytes_ <= 0xFFFFFFFFu - 36;
    // The header is rewritten in place; its length does not change, so the data after it stays as
    // written.
    std::rewind(file_);
    wavHeader(file_, static_cast<std::uint32_t>(dataBytes_));
    const bool ok = fits && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    // Cleared so that the destructor does not close the file again and later appends do nothing.
    file_ = nullptr;
    return ok && closed;
}

WavStream::~WavStream() {
    if (file_) std::fclose(file_);
}

// Installs device_ as the music library's output until destruction.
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

// Spawns ffmpeg without a shell and waits for it; the frame pattern matches framePath's six-digit
// padding.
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
