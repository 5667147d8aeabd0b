/*
 * Plays a player's ring output without a sound card. VirtualRingDevice keeps the ring that
 * startPlayback hands it, and counts bytes as played only when advance is called. OfflineRenderer
 * alternates advance with serviceRing, so each stretch just played is refilled before the ring
 * comes back to it. start installs the virtual device before it starts playback, and stop
 * uninstalls it.
 */
#include "music/offline_render.h"
#include "music/playback.h"
#include "music/player.h"

#include <algorithm>
#include <cstring>

namespace tarvo::music {

bool VirtualRingDevice::open(const audio::RingFormat&) {
    ring_ = nullptr;
    played_ = 0;
    return true;
}

void VirtualRingDevice::play(const std::int16_t* ring, std::uint32_t bytes) {
    ring_ = ring;
    ringFrames_ = bytes / 4;
    played_ = 0;
}

void VirtualRingDevice::advance(std::int16_t* out, std::int32_t frames) {
    if (frames <= 0) return;
    // Before play, or with an empty ring, the device hands out silence but still moves its clock,
    // so playedBytes keeps pace with the caller.
    if (!ring_ || ringFrames_ == 0) {
        if (out) std::memset(out, 0, static_cast<std::size_t>(frames) * 4);
        played_ += static_cast<std::uint64_t>(frames) * 4;
        return;
    }
    // Copying resumes where the last call stopped: after 44,100 frames played on a 44,000-frame
    // ring, it starts at frame 100.
    std::uint32_t at = static_cast<std::uint32_t>((played_ / 4) % ringFrames_);
    while (frames > 0) {
        const std::int32_t n =
            std::min<std::int32_t>(frames, static_cast<std::int32_t>(ringFrames_ - at));
        if (out) {
            std::memcpy(out, ring_ + 2 * at, static_cast<std::size_t>(n) * 4);
            out += 2 * n;
        }
        frames -= n;
        played_ += static_cast<std::uint64_t>(n) * 4;
        // After the first piece, the copy continues from the ring's start, so a call longer than a
        // lap wraps as often as it needs to.
        at = 0;
    }
}

OfflineRenderer::~OfflineRenderer() {
    stop();
}

bool OfflineRenderer::start(XmModule* module) {
    stop();
    setOutputDevice(*player_, &device_);
    module_ = module;
    rendered_ = 0;
    return startPlayback(*player_, module);
}

void OfflineRenderer::render(std::int16_t* out, std::int64_t frames) {
    // Less than a lap at a time, so no block is read before it was refilled.
    constexpr std::int32_t kStep = 100 * kBlockFrames;
    while (frames > 0) {
        // A call for 10,000 frames runs as pieces of 4,400, 4,400 and 1,200, and each piece is
        // refilled right after it is played.
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(frames, kStep));
        device_.advance(out, n);
        serviceRing(*player_);
        if (out) out += 2 * n;
        frames -= n;
        rendered_ += static_cast<std::uint64_t>(n);
    }
}

void OfflineRenderer::stop() {
    if (module_) {
        stopPlayback(*player_, module_);
        module_ = nullptr;
    }
    setOutputDevice(*player_, nullptr);
}

std::int32_t framesForVideoFrame(std::int64_t frame, std::int32_t fps) {
    if (fps <= 0 || frame < 0) return 0;
    // Each video frame gets the difference of two floored boundaries, so the counts add up to
    // exactly 44,100 per second: at 29 fps, frame 0 gets 1,520 and frame 1 gets 3,041 - 1,520 =
    // 1,521.
    return static_cast<std::int32_t>((frame + 1) * kSampleRate / fps - frame * kSampleRate / fps);
}

} // namespace tarvo::music
