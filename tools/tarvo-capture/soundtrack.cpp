/*
 * Records the music by making a virtual ring device the player's output for the recorder's
 * lifetime. After each video frame it appends the audio frames that frame spans to samples_, two
 * values each. The destructor stops any playing module before it detaches the device.
 */
#include "tools/tarvo-capture/soundtrack.h"

#include "music/player.h"

namespace tarvo::capture {

SoundtrackRecorder::SoundtrackRecorder(music::Player& player) : player_(player) {
    music::setOutputDevice(player_, &device_);
}

SoundtrackRecorder::~SoundtrackRecorder() {
    if (music::XmModule* playing = music::playingModule(player_))
        music::stopPlayback(player_, playing);
    music::setOutputDevice(player_, nullptr);
}

void SoundtrackRecorder::advanceVideoFrame(std::int64_t frame, int fps) {
    const std::int32_t frames = music::framesForVideoFrame(frame, fps);
    const std::size_t at = samples_.size();
    samples_.resize(at + static_cast<std::size_t>(frames) * 2);
    // Before the song starts (or when it cannot) the device plays silence.
    device_.advance(samples_.data() + at, frames);
    if (music::playingModule(player_)) music::serviceRing(player_);
}

} // namespace tarvo::capture
