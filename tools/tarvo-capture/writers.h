#pragma once
// What tarvo-capture writes: PNG frames, the WAV soundtrack, the MP4 file.
#include "music/offline_render.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

namespace tarvo::capture {

// DIR/frame-NNNNNN.png
std::string framePath(const std::string& dir, std::int64_t frame);

// `pixels` are 0xAARRGGBB, row 0 at the top; the PNG is RGB.
bool writeFramePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
                   int height);

// The same, keeping its buffers and its deflate state from one frame to the next.
class PngEncoder {
  public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    bool write(const std::string& path, const std::vector<std::uint32_t>& pixels, int width,
               int height);

  private:
    std::vector<std::uint8_t> rows_;     // filtered rows, each after its filter-type byte
    std::vector<std::uint8_t> packed_;   // the deflated rows
    std::unique_ptr<z_stream_s> stream_; // kept for deflateReset
};

// A WAV file of 44.1 kHz 16-bit stereo, interleaved left first, written as the samples
// come, so a long capture holds no more than one video frame of sound.
class WavStream {
  public:
    WavStream() = default;
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    bool open(const std::string& path);
    void append(const std::vector<std::int16_t>& samples);
    // Writes the sizes into the header and closes; false when anything failed.
    bool finish();

  private:
    std::FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
};

// The music as the playback produces it, on a virtual output whose clock advances by the
// audio frames of each video frame. Installed as the output device while it lives, so the
// show's first frame starts the song on it.
class SoundtrackRecorder {
  public:
    SoundtrackRecorder();
    ~SoundtrackRecorder();
    SoundtrackRecorder(const SoundtrackRecorder&) = delete;
    SoundtrackRecorder& operator=(const SoundtrackRecorder&) = delete;

    // After video frame `frame` at `fps`: records the audio frames played during it.
    void advanceVideoFrame(std::int64_t frame, int fps);
    // The samples recorded since the last clear().
    const std::vector<std::int16_t>& samples() const { return samples_; }
    void clear() { samples_.clear(); }

  private:
    music::VirtualRingDevice device_;
    std::vector<std::int16_t> samples_;
};

// Encodes DIR/frame-%06d.png and DIR/soundtrack.wav into `video` (H.264, AAC) with ffmpeg;
// false with a message when ffmpeg is not on the PATH or fails.
bool encodeVideo(const std::string& dir, int fps, const std::string& video);

} // namespace tarvo::capture
