#pragma once
// Audio output and playback thread. The ring of 44,000 frames is pre-filled on
// the starting thread and then played in an endless loop by the output device; a
// playback thread polls the device every 5 ms and re-renders every 44-frame block
// the device has finished, so the ring always holds the next lap of music.
//
// Each player has its own output device: give one in its descriptor or with
// setOutputDevice before startPlayback (the demo and `tarvo-xm play` install the
// SDL ring device; offline rendering installs a virtual one, see
// offline_render.h).
#include <atomic>
#include <cstdint>
#include <thread>

namespace tarvo::audio {
class RingDevice;
}

namespace tarvo::music {

struct XmModule;
struct Player;

inline constexpr std::int32_t kSampleRate = 44100;
inline constexpr std::int32_t kBlockFrames = 44;
inline constexpr std::int32_t kRingFrames = 44000;
inline constexpr std::int32_t kRingBlocks = kRingFrames / kBlockFrames;

// A player's output state: the ring, the mix buffer, the block fill position,
// the playing module, the playback thread and its stop handshake.
struct PlaybackOutput {
    audio::RingDevice* device = nullptr; // installed by the program
    audio::RingDevice* open = nullptr;   // the device playback opened, until stopped
    std::int16_t* ring = nullptr;        // kRingFrames x 2, zeroed
    void* mixAlloc = nullptr;            // mix buffer allocation
    float* mix = nullptr;                // first 16-byte aligned address of mixAlloc
    std::int32_t fillIndex = 0;
    XmModule* playing = nullptr;
    std::thread thread;
    bool threadFailed = false; // the last start could not start its thread
    // The three flags of the stop handshake.
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> fillInProgress{false};
    std::atomic<bool> threadFinished{false};
};

// Stores bpm and sets samplesPerTick (882 frames at BPM 125).
void setTempo(XmModule* module, std::int32_t bpm);

// The device startPlayback opens; null (the default) means no device.
void setOutputDevice(Player& player, audio::RingDevice* device);

// Starts `module` from its first row; false for null, without a complete byte
// source, without an output device (the module is then reset but silent) or
// without memory for the buffers; the player's error says which. When
// the playback thread cannot be started the call still succeeds: the device
// loops the pre-filled ring, and output.threadFailed is set.
bool startPlayback(Player& player, XmModule* module);
// Stops whatever plays (any non-null module); false only for null.
bool stopPlayback(Player& player, XmModule* module);
// startPlayback on the player's current song (loadModuleFromMemory).
bool startSong(Player& player);

// startPlayback's reset without a device: clears the voices and the tracks of
// the module's channels and resets its position and tempo, so that the next
// replayTick reads row 0 of order 0. For tools and tests that drive the replay
// engine themselves.
void resetPlaybackState(Player& player, XmModule* module);

// Renders the block at the fill index and advances it.
void fillBlock(Player& player);
// Renders `count` blocks from the fill index (up to the ring's end) and advances
// it past them: the same samples as that many fillBlock calls. During a tick,
// fillIndex() is the block the tick falls in.
void fillBlocks(Player& player, std::int32_t count);
// Renders every block the device has finished since the last call, holding the
// fill-in-progress flag around each: the body of one poll of the playback thread.
void serviceRing(Player& player);
// The playback thread's body.
void playbackThread(Player& player);
// Waits (busy) while a block fill is in progress.
void waitForFillToFinish(Player& player);

// Inspection, for tests and tools.
std::int32_t fillIndex(const Player& player);
const std::int16_t* outputRing(const Player& player); // kRingFrames stereo frames, or null
XmModule* playingModule(const Player& player);

} // namespace tarvo::music
