#pragma once
// Audio output and playback thread. The ring of 44,000 frames is pre-filled on
// the starting thread and then played in an endless loop by the output device; a
// playback thread polls the device every 5 ms and re-renders every 44-frame block
// the device has finished, so the ring always holds the next lap of music.
//
// The output device is process-wide: install one with setOutputDevice before
// startPlayback (the demo and `tarvo-xm play` install the SDL ring device;
// offline rendering installs a virtual one, see offline_render.h).
#include <cstdint>

namespace tarvo::audio {
class RingDevice;
}

namespace tarvo::music {

struct XmModule;

inline constexpr std::int32_t kSampleRate = 44100;
inline constexpr std::int32_t kBlockFrames = 44;
inline constexpr std::int32_t kRingFrames = 44000;
inline constexpr std::int32_t kRingBlocks = kRingFrames / kBlockFrames;

// The device startPlayback opens; null (the default) means no device.
void setOutputDevice(audio::RingDevice* device);

// Stores bpm and sets samplesPerTick (882 frames at BPM 125).
void setTempo(XmModule* module, std::int32_t bpm);
// Starts `module` from its first row; false for null, without a complete byte
// source or without an output device (the module is then reset but silent).
bool startPlayback(XmModule* module);
// Stops whatever plays (any non-null module); false only for null.
bool stopPlayback(XmModule* module);
// startPlayback on the current song (loadModuleFromMemory).
bool startSong();

// startPlayback's reset without a device: clears the voices and the tracks of
// the module's channels and resets its position and tempo, so that the next
// replayTick reads row 0 of order 0. For tools and tests that drive the replay
// engine themselves.
void resetPlaybackState(XmModule* module);

// Renders the block at the fill index and advances it.
void fillBlock();
// Renders `count` blocks from the fill index (up to the ring's end) and advances
// it past them: the same samples as that many fillBlock calls. During a tick,
// fillIndex() is the block the tick falls in.
void fillBlocks(std::int32_t count);
// Renders every block the device has finished since the last call, holding the
// fill-in-progress flag around each: the body of one poll of the playback thread.
void serviceRing();
// The playback thread's body.
void playbackThread();
// Waits (busy) while a block fill is in progress.
void waitForFillToFinish();

// Inspection, for tests and tools.
std::int32_t fillIndex();
const std::int16_t* outputRing(); // kRingFrames stereo frames, or null when stopped
XmModule* playingModule();

} // namespace tarvo::music
