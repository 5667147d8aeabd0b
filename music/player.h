#pragma once
// The music player: one state that holds everything a song needs while it is
// loaded and played (the byte source, the current song, the 32 tracks, the 64
// voices, the output ring with its playback thread). Any number of players can
// live side by side; the free functions without a player argument work on the
// default player, the program's one.
//
//   Player player{{.device = &speakers}};          // zero fields mean "default"
//   installFileSource(player.source, "song.xm");
//   XmModule* song = loadModule(player, 0, nullptr);
//   startPlayback(player, song);                    // false: see output.refusal
//   ...
//   freeModule(player, song);                       // stops playback first
//
// The descriptor:
//   device        the ring device startPlayback opens (setOutputDevice changes it);
//                 none: startPlayback refuses, the song stays silent.
//   mixPath       which mixer loops run (mixer.h); Automatic: the fastest here.
//   allocator     where the ring and the mix buffer come from; none: the heap,
//                 without exceptions. A refused allocation refuses the start.
//   launchThread  starts the playback thread; none: std::thread. It may throw
//                 std::system_error as std::thread does: the start still
//                 succeeds and the device loops the pre-filled ring.
//
// Nothing here throws. A player is used from one thread at a time, except that
// its playback thread runs the block fill while it plays. Destroying a player
// stops its playback and frees its current song; the default player lives as
// long as the process.
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/track.h"

#include <cstddef>
#include <thread>

namespace tarvo::music {

struct XmModule;

struct PlayerAllocator {
    void* (*allocate)(std::size_t bytes, void* user) = nullptr; // null on failure
    void (*release)(void* memory, void* user) = nullptr;
    void* user = nullptr;
};

// Starts a thread that runs body(player); may throw std::system_error.
using ThreadLauncher = std::thread (*)(void (*body)(Player&), Player& player);

struct PlayerDesc {
    audio::RingDevice* device = nullptr;
    MixPath mixPath = MixPath::Automatic;
    PlayerAllocator allocator{};
    ThreadLauncher launchThread = nullptr;
};

struct Player {
    explicit Player(const PlayerDesc& desc = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    MixPath mixPath;
    PlayerAllocator allocator; // both functions set
    ThreadLauncher launchThread;
    ByteSourceState source;
    XmModule* currentSong = nullptr;
    Track tracks[kTrackCount] = {};
    Voice voices[kVoiceCount] = {};
    PlaybackOutput output;
};

// The player behind the free functions without a player argument.
Player& defaultPlayer();

// The player's voice table mixed with the player's mix path.
void mixVoices(Player& player, float* destination, std::int32_t frameCount);
void mixVoicesInStretches(Player& player, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch);

} // namespace tarvo::music
