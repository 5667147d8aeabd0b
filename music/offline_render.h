#pragma once
// Offline rendering against a virtual clock. The virtual ring device stands in
// for the sound card: the caller advances its play position, it hands back the
// ring bytes "played" over that stretch, and the same refill that the playback
// thread runs is done right after. The bytes are therefore exactly those the ring
// device path plays when its thread keeps up.
//
//   OfflineRenderer r{player};
//   if (r.start(module)) r.render(out, frames);   // repeat; frames of any size
//
// For video capture at N frames per second, framesForVideoFrame(k, N) gives the
// audio frames of video frame k so that the clock never drifts.
#include "platform/audio/ring_device.h"

#include <cstdint>

namespace tarvo::music {

struct XmModule;
struct Player;

class VirtualRingDevice final : public audio::RingDevice {
  public:
    bool open(const audio::RingFormat& format) override;
    void play(const std::int16_t* ring, std::uint32_t bytes) override;
    std::uint64_t playedBytes() override { return played_; }
    void reset() override { ring_ = nullptr; }
    void close() override {}
    bool realTime() const override { return false; }

    // Plays `frames` stereo frames from the ring into `out` (may be null).
    void advance(std::int16_t* out, std::int32_t frames);

  private:
    const std::int16_t* ring_ = nullptr;
    std::uint32_t ringFrames_ = 0;
    std::uint64_t played_ = 0;
};

class OfflineRenderer {
  public:
    // Plays through `player`'s output.
    explicit OfflineRenderer(Player& player) : player_(&player) {}
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // Installs the virtual device in the player and starts playback of `module`
    // from its first row (the ring is pre-filled as on a real device). False as
    // startPlayback.
    bool start(XmModule* module);
    // Renders the next `frames` interleaved stereo frames of the stream.
    void render(std::int16_t* out, std::int64_t frames);
    // Stops playback and uninstalls the device.
    void stop();
    std::uint64_t framesRendered() const { return rendered_; }

  private:
    Player* player_;
    VirtualRingDevice device_;
    XmModule* module_ = nullptr;
    std::uint64_t rendered_ = 0;
};

// Audio frames that belong to video frame `frame` at `fps` frames per second.
std::int32_t framesForVideoFrame(std::int64_t frame, std::int32_t fps);

} // namespace tarvo::music
