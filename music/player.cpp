// The player state: its memory, its errors, and the life of its songs (load,
// current song, free).
#include "music/player.h"
#include "music/replay.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace tarvo::music {
namespace {

// Matches the PlayerAllocator contract of zeroed bytes or null; the user pointer is ignored.
void* heapAllocate(std::size_t bytes, void*) {
    // calloc: large empty patterns cost address space only until written.
    return std::calloc(1, bytes);
}

void heapRelease(void* memory, void*) {
    std::free(memory);
}

// std::thread copies its arguments, so std::ref makes the body receive the player itself; Player
// cannot be copied in any case.
std::thread startThread(void (*body)(Player&), Player& player) {
    return std::thread(body, std::ref(player));
}

// The sentence of each MusicError, in the enum's order.
constexpr const char* kErrorTexts[] = {
    "",
    "cannot open the file",
    "not an XM module",
    "the file ends inside its header",
    "more than 32 channels",
    "the file ends before any sample data",
    "out of memory",
    "no module to play",
    "no byte source is installed",
    "no audio device could be opened",
};
// errorText indexes this table by the enum's value, so an error added without its sentence, or a
// sentence without its error, stops the build.
static_assert(std::size(kErrorTexts) == static_cast<std::size_t>(MusicError::NoDevice) + 1);

// Each pointer the loader stored, released; null ones (a partly read module) skipped.
void releaseSongData(Player& player, XmModule* m) {
    // Sample records and their data are released before the instrument array that points to them,
    // and each pattern's cells before the pattern array.
    if (m->instruments) {
        for (int i = 0; i < m->instrumentCount; ++i) {
            const XmInstrument& ins = m->instruments[i];
            for (int s = 0; s < ins.sampleCount && s < kXmMaxSamples; ++s) {
                const XmSample* sample = ins.samples[s];
                // emptySample is a named object rather than an allocation, so it is skipped, along
                // with the null slots of a module that was read only in part.
                if (!sample || sample == &emptySample) continue;
                release(player, const_cast<std::int16_t*>(sample->data));
                release(player, const_cast<XmSample*>(sample));
            }
        }
        release(player, const_cast<XmInstrument*>(m->instruments));
    }
    if (m->patterns) {
        for (int p = 0; p < m->patternSlots; ++p) {
            release(player, const_cast<XmNote*>(m->patterns[p].cells));
        }
        release(player, const_cast<XmPattern*>(m->patterns));
    }
}

} // namespace

Player::Player(const PlayerDesc& desc)
    : mixPath(desc.mixPath), precision(desc.precision), allocator(desc.allocator),
      launchThread(desc.launchThread), rules(desc.rules) {
    // A descriptor that gives only one of the two functions falls back to both heap functions, so
    // allocate and release always come from the same pair.
    if (!allocator.allocate || !allocator.release) allocator = {heapAllocate, heapRelease, nullptr};
    if (!launchThread) launchThread = startThread;
    // Automatic is settled here, so precision is only ever Single or Double afterwards: Single
    // under FastTracker2 rules, Double under any other rules.
    if (precision == MixPrecision::Automatic) {
        precision =
            rules == ReplayRules::FastTracker2 ? MixPrecision::Single : MixPrecision::Double;
    }
    output.device = desc.device;
    clearVoices(voices);
}

// freeModule stops the playback of whatever module plays, so stopPlayback is called directly only
// when no current song is kept.
Player::~Player() {
    if (currentSong) {
        freeModule(*this, currentSong);
    } else if (output.playing) {
        stopPlayback(*this, output.playing);
    }
    // The planes outlive the songs; release ignores null when nothing was ever mixed into planes.
    release(*this, mixPlanes);
}

MusicError lastError(const Player& player) {
    return player.error;
}

const char* errorText(const Player& player) {
    // A recorded detail sentence wins over the enum's fixed text; recordError rewrites the detail
    // each time, so a stale detail never follows a new error.
    return player.errorDetail[0] ? player.errorDetail
                                 : kErrorTexts[static_cast<std::size_t>(player.error)];
}

bool recordError(Player& player, MusicError error, const char* detail) {
    player.error = error;
    // snprintf cuts a detail longer than 159 characters and always terminates it.
    std::snprintf(player.errorDetail, sizeof player.errorDetail, "%s", detail ? detail : "");
    return false;
}

void clearError(Player& player) {
    recordError(player, MusicError::None);
}

void* allocate(Player& player, std::size_t bytes) {
    return player.allocator.allocate(bytes, player.allocator.user);
}

void release(Player& player, void* memory) {
    if (memory) player.allocator.release(memory, player.allocator.user);
}

XmModule* loadModule(Player& player, const LoadOptions& options) {
    clearError(player);
    if (options.notes) *options.notes = XmReadNotes{};
    // The record is allocated zeroed, so every pointer the loader has not yet set is null when
    // freeModule cleans up after a failed read.
    auto* m = static_cast<XmModule*>(allocate(player, sizeof(XmModule)));
    if (!m) {
        recordError(player, MusicError::OutOfMemory);
        return nullptr;
    }
    ByteStream* stream = openStream(player.source, options.openArgument);
    if (!stream) {
        release(player, m);
        recordError(player, MusicError::CannotOpen);
        return nullptr;
    }
    // The sample-data callback is set only while readXm runs and is cleared afterwards, so the
    // returned module keeps no pointer to the caller's supplier.
    m->sampleDataCallback = options.sampleData;
    m->sampleDataUser = options.sampleDataUser;
    const bool ok = readXm(player, m, stream, options.notes);
    closeStream(stream);
    m->sampleDataCallback = nullptr;
    m->sampleDataUser = nullptr;
    if (!ok) {
        freeModule(player, m); // records nothing: the loader's error stays
        return nullptr;
    }
    // The tick is installed only on success; fillBlocks calls it at each tick boundary.
    m->tickCallback = replayTick;
    m->tickUser = nullptr;
    return m;
}

bool loadModuleFromMemory(Player& player, const void* image, std::int32_t size) {
    installMemorySource(player.source, image, size);
    player.currentSong = loadModule(player);
    return player.currentSong != nullptr;
}

XmModule* currentSong(const Player& player) {
    return player.currentSong;
}

bool freeModule(Player& player, XmModule* m) {
    if (!m) return false;
    // Playback stops before the song's memory goes, so neither a running fill nor the device reads
    // freed samples or patterns.
    waitForFillToFinish(player);
    stopPlayback(player, m);
    // The current song must not dangle for a later startSong.
    if (m == player.currentSong) player.currentSong = nullptr;
    releaseSongData(player, m);
    release(player, m);
    return true;
}

namespace {

// Single precision mixes planar; this adds its values into interleaved frames,
// a piece at a time.
void mixSingleInterleaved(Player& player, float* destination, std::int32_t frameCount) {
    // The stack buffers have a fixed size, so 600 frames are mixed as pieces of 256, 256 and 88.
    constexpr std::int32_t kPiece = 256;
    float left[kPiece], right[kPiece];
    for (std::int32_t done = 0; done < frameCount; done += kPiece) {
        const std::int32_t n = std::min(kPiece, frameCount - done);
        // The planes are zeroed for each piece and then added in, so whatever the destination
        // already holds is kept and summed with the voices.
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        mixVoicesSingle(player.voices, left, right, n, player.mixPath);
        for (std::int32_t k = 0; k < n; ++k) {
            destination[2 * (done + k)] += left[k];
            destination[2 * (done + k) + 1] += right[k];
        }
    }
}

// The planes of the player's mix path for `frameCount` frames, or null: none needed,
// or no memory for them (the mixer then takes the scalar loops).
double* mixPlanes(Player& player, std::int32_t frameCount) {
    if (!mixPathUsesPlanes(player.mixPath)) return nullptr;
    // The planes only grow; when an allocation is refused, the frame count drops to 0, so the next
    // call tries again and this one returns null.
    if (frameCount > player.mixPlaneFrames) {
        release(player, player.mixPlanes);
        player.mixPlanes = static_cast<double*>(
            allocate(player, 2 * sizeof(double) * static_cast<std::size_t>(frameCount)));
        player.mixPlaneFrames = player.mixPlanes ? frameCount : 0;
    }
    return player.mixPlanes;
}

} // namespace

void mixVoices(Player& player, float* destination, std::int32_t frameCount) {
    // Single precision never uses mixPlanes, and a null destination returns here without mixing.
    if (player.precision == MixPrecision::Single) {
        if (destination) mixSingleInterleaved(player, destination, frameCount);
        return;
    }
    mixVoices(player.voices, destination, frameCount, player.mixPath,
              mixPlanes(player, frameCount));
}

void mixVoicesInStretches(Player& player, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch) {
    if (player.precision == MixPrecision::Single) {
        if (destination) mixSingleInterleaved(player, destination, frameCount);
        return;
    }
    // The stretch arguments take effect only in double precision; single precision mixes the whole
    // count as 256-frame pieces.
    mixVoicesInStretches(player.voices, destination, frameCount, stretch, firstStretch,
                         player.mixPath, mixPlanes(player, frameCount));
}

} // namespace tarvo::music
