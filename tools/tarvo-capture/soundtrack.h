#pragma once
// The capture's soundtrack: the music recorded video frame by video frame.
#include "music/offline_render.h"

#include <cstdint>
#include <vector>

namespace tarvo::capture {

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

} // namespace tarvo::capture
