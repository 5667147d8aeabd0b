#pragma once
// The music player: one state that holds everything a song needs while it is
// loaded and played (the byte source, the current song, the 32 tracks, the 64
// voices, the output ring with its playback thread, the last refusal). Every
// music operation takes the player it works on; any number of players can live
// side by side, each owned by whoever plays its music (the demo owns one).
//
//   Player player{{.device = &speakers}};          // zero fields mean "default"
//   installFileSource(player.source, "song.xm");
//   XmModule* song = loadModule(player);            // null: see errorText(player)
//   startPlayback(player, song);                    // false: see errorText(player)
//   ...
//   freeModule(player, song);                       // stops playback first
//
// The descriptor:
//   device        the ring device startPlayback opens (setOutputDevice changes it);
//                 none: startPlayback refuses, the song stays silent.
//   mixPath       which mixer loops run (mixer.h); Automatic: the fastest here.
//   precision     how the mixer sums the voices (mixer.h); Automatic: by the rules.
//   allocator     where every song record, the ring and the mix buffer come
//                 from; none: the heap, without exceptions. A refused
//                 allocation refuses the load or the start.
//   launchThread  starts the playback thread; none: std::thread. It may throw
//                 std::system_error as std::thread does: the start still
//                 succeeds and the device loops the pre-filled ring.
//   rules         the replay rules (replay_rules.h); Demo: the demo's own.
//
// Errors: a call that fails returns false (or null) and records why on the
// player: an enum (lastError) and its sentence (errorText). loadModule and
// startPlayback set None when they succeed.
//
// Nothing here throws. A player is used from one thread at a time, except that
// its playback thread runs the block fill while it plays. Destroying a player
// stops its playback and frees its current song.
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/replay_rules.h"
#include "music/track.h"
#include "music/xm_module.h"

#include <cstddef>
#include <cstdint>
#include <thread>

namespace tarvo::music {

struct XmModule;
struct XmReadNotes;

// `allocate` returns `bytes` of zeroed memory, or null on failure.
struct PlayerAllocator {
    void* (*allocate)(std::size_t bytes, void* user) = nullptr;
    void (*release)(void* memory, void* user) = nullptr;
    void* user = nullptr;
};

// Starts a thread that runs body(player); may throw std::system_error.
using ThreadLauncher = std::thread (*)(void (*body)(Player&), Player& player);

struct PlayerDesc {
    audio::RingDevice* device = nullptr;
    MixPath mixPath = MixPath::Automatic;
    MixPrecision precision = MixPrecision::Automatic;
    PlayerAllocator allocator{};
    ThreadLauncher launchThread = nullptr;
    ReplayRules rules = ReplayRules::Demo;
};

// Why the last failed call of a player failed.
enum class MusicError : std::uint8_t {
    None,
    CannotOpen,      // no byte source, or it would not open the file
    NotXm,           // the signature is not an XM module's
    HeaderCut,       // the file or its stated header ends before the order table
    TooManyChannels, // more than the 32 tracks
    NoSampleData,    // the file ends before any sample data
    OutOfMemory,     // the player's allocator refused
    NoModule,        // startPlayback without a module
    NoByteSource,    // startPlayback without a complete byte source
    NoDevice,        // none installed, or it would not open: the module is reset but silent
};

struct Player {
    explicit Player(const PlayerDesc& desc = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    MixPath mixPath;
    MixPrecision precision;    // Double or Single
    PlayerAllocator allocator; // both functions set
    ThreadLauncher launchThread;
    ReplayRules rules;
    ByteSourceState source;
    XmModule* currentSong = nullptr;
    Track tracks[kTrackCount] = {};
    Voice voices[kVoiceCount] = {};
    // Two planes of doubles for a mix path that mixes into them (mixPathUsesPlanes):
    // from the allocator, grown to the longest mix, all zero between mixes.
    double* mixPlanes = nullptr;
    std::int32_t mixPlaneFrames = 0;
    PlaybackOutput output;
    MusicError error = MusicError::None;
    char errorDetail[160] = {}; // the sentence of an error whose text depends on the file
};

// The last recorded error and its sentence ("" for None).
MusicError lastError(const Player& player);
const char* errorText(const Player& player);
// Records `error` (with `detail` as its sentence when given) and returns false.
bool recordError(Player& player, MusicError error, const char* detail = nullptr);
void clearError(Player& player);

// `bytes` of zeroed memory from the player's allocator, or null; release takes null.
void* allocate(Player& player, std::size_t bytes);
void release(Player& player, void* memory);

// What loadModule reads and reports besides the module.
struct LoadOptions {
    std::uint32_t openArgument = 0; // handed to the byte source's open
    // Optional supplier of plain sample PCM (xm_module.h), and its user pointer.
    SampleDataCallback sampleData = nullptr;
    void* sampleDataUser = nullptr;
    XmReadNotes* notes = nullptr; // when given: what the loader noticed in a loaded file
};

// Reads a module through the player's installed byte source, with its memory
// from the player's allocator, and installs replayTick as its tick. Null on
// failure (the player's error says why).
XmModule* loadModule(Player& player, const LoadOptions& options = {});
// Loads the module image through the player's memory source and keeps it as its
// current song (possibly null). The image must outlive the call only.
bool loadModuleFromMemory(Player& player, const void* image, std::int32_t size);
// The song kept by loadModuleFromMemory, played by startSong.
XmModule* currentSong(const Player& player);
// Stops the player's playback (of any module) and frees the module, which the
// player loaded; false for null.
bool freeModule(Player& player, XmModule* module);

// The player's voice table mixed with the player's mix path and precision (in
// single precision, the stretches change nothing).
void mixVoices(Player& player, float* destination, std::int32_t frameCount);
void mixVoicesInStretches(Player& player, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch);

} // namespace tarvo::music
