#pragma once
// What tarvo-capture writes beside the frames (tools/writers encodes the PNG and WAV files):
// the frame file names, the soundtrack as it plays, the MP4 file.
#include "music/offline_render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::capture {

// DIR/frame-NNNNNN.png
std::string framePath(const std::string& dir, std::int64_t frame);

// The music as the playback produces it, on a virtual output whose clock advances by the
// audio frames of each video frame. Installed as the player's output device while it
// lives, so the show's first frame starts the song on it.
class SoundtrackRecorder {
  public:
    explicit SoundtrackRecorder(music::Player& player);
    ~SoundtrackRecorder();
    SoundtrackRecorder(const SoundtrackRecorder&) = delete;
    SoundtrackRecorder& operator=(const SoundtrackRecorder&) = delete;

    // After video frame `frame` at `fps`: records the audio frames played during it.
    void advanceVideoFrame(std::int64_t frame, int fps);
    // The samples recorded since the last clear().
    const std::vector<std::int16_t>& samples() const { return samples_; }
    void clear() { samples_.clear(); }

  private:
    music::Player& player_;
    music::VirtualRingDevice device_;
    std::vector<std::int16_t> samples_;
};

// Encodes DIR/frame-%06d.png and DIR/soundtrack.wav into `video` (H.264, AAC) with ffmpeg;
// false with a message when ffmpeg is not on the PATH or fails.
bool encodeVideo(const std::string& dir, int fps, const std::string& video);

} // namespace tarvo::capture
