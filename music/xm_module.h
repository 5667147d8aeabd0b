#pragma once
// The song model: an XM module as the replay engine walks it and the mixer reads
// it. Samples are converted on load to signed 16-bit mono with the delta coding
// removed, loop bounds fixed up and 8 zeroed frames after the data (one of them
// the guard frame at the loop end, for interpolation).
#include <cstdint>

namespace tarvo::music {

struct ByteStream;

// One pattern cell.
struct XmNote {
    std::uint8_t note;         // 0 none, 1..96 a note, 255 key-off (other values are ignored)
    std::uint8_t instrument;   // 0 none, 1..128
    std::uint8_t volumeColumn; // raw
    std::uint8_t effect;       // raw
    std::uint8_t effectParam;  // raw
};

struct XmPattern {
    std::int32_t rowCount;
    const XmNote* cells; // rowCount x channelCount, row-major
};

inline constexpr int kXmLoopNone = 1;
inline constexpr int kXmLoopForward = 2;
inline constexpr int kXmLoopPingPong = 4;

struct XmSample {
    const std::int16_t* data; // length + 8 frames, null when length is 0
    std::uint32_t length;     // frames
    std::uint32_t loopStart;  // frames; 0 when not looping
    std::uint32_t loopLength; // frames; equals length when not looping
    std::uint8_t volume;      // 0..64
    std::int8_t finetune;
    std::uint32_t panning; // 0..255
    std::uint8_t bits;     // 16 once loaded
    std::uint8_t loopType; // kXmLoopNone, kXmLoopForward or kXmLoopPingPong
    std::int8_t relativeNote;
};

struct XmEnvelopePoint {
    std::uint16_t tick;
    std::uint16_t value;
};

// Samples an instrument can hold; the demo's rules keep the first 16 of a file's
// (replay_rules.h).
inline constexpr int kXmMaxSamples = 32;
inline constexpr int kXmMaxEnvelopePoints = 12;

// Bits of XmEnvelope::flags.
inline constexpr std::uint8_t kEnvelopeOn = 1 << 0;
inline constexpr std::uint8_t kEnvelopeSustain = 1 << 1;
inline constexpr std::uint8_t kEnvelopeLoop = 1 << 2;

// A volume or panning envelope of an instrument.
struct XmEnvelope {
    XmEnvelopePoint points[kXmMaxEnvelopePoints];
    std::uint8_t pointCount;                  // at most 12; flags are 0 below 2
    std::uint8_t sustain, loopStart, loopEnd; // point indices
    std::uint8_t flags;                       // kEnvelopeOn, kEnvelopeSustain, kEnvelopeLoop
};

struct XmInstrument {
    std::int32_t sampleCount;               // 0..kXmMaxSamples
    const XmSample* samples[kXmMaxSamples]; // slots at and above sampleCount refer to emptySample
    std::uint8_t sampleMap[96];
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
    std::uint16_t fadeout; // the file's value doubled
};

struct XmModule;
struct Player;
// One replay tick of `module`, played by `player`: the tick works on that
// player's tracks and voices, so modules on different players never meet.
// `user` is the module's tickUser.
using TickCallback = void (*)(Player& player, XmModule* module, void* user);
// Optional supplier of plain (not delta-coded) PCM for a sample: fills `buffer`
// (2 x length + 16 zeroed bytes) with `byteCount` bytes of `bits`-bit data.
// `user` is the one given with it to loadModule.
using SampleDataCallback = void (*)(void* buffer, std::int32_t byteCount, std::int32_t bits,
                                    std::int32_t instrumentIndex, std::int32_t sampleIndex,
                                    void* user);

// The song data (patterns, instruments, samples) is read-only once loaded: the
// replay engine reads it through pointers to const and keeps whatever a note
// changes (finetune from E5x, positions, envelopes) on its Track. Only the
// playback position and tempo below change while the module plays.
struct XmModule {
    const XmPattern* patterns;       // patternSlots records
    const XmInstrument* instruments; // instrumentCount records
    std::int32_t samplesLeftInTick;
    std::int32_t samplesPerTick;
    std::int16_t songLength;      // at most 256
    std::int16_t restartPosition; // as stored; an out-of-range value plays order 0
    std::int16_t channelCount;    // at most 32
    std::int32_t highestPatternUsed;
    std::int32_t patternSlots;
    std::int16_t instrumentCount;
    std::int16_t flags; // bit 0: linear frequency table
    std::int16_t defaultSpeed;
    std::int16_t defaultBpm; // 32..255
    std::uint8_t orders[256];
    std::uint8_t initialGlobalVolume;
    // Playback position and tempo, reset by startPlayback.
    std::int32_t globalVolume;
    std::uint8_t globalVolumeSlideMemory;
    std::int32_t tick;
    std::int32_t speed;
    std::int32_t bpm;
    std::int32_t row;
    std::int32_t order;
    std::int32_t patternDelayTicks;
    std::int32_t nextRow;   // -1: none requested
    std::int32_t nextOrder; // -1: none requested
    // The per-tick operation (replayTick, installed by loadModule) and its user pointer.
    TickCallback tickCallback;
    void* tickUser;
    SampleDataCallback sampleDataCallback; // only while loading
    void* sampleDataUser;
};

// Shared all-zero records; never freed, never written.
extern const XmSample emptySample;
extern const XmInstrument emptyInstrument;

// What the loader noticed in a file it loaded: empty texts when nothing.
struct XmReadNotes {
    char truncation[128]; // where a cut-off file ended: "the file ends at byte ..., inside ..."
    char leftOut[128];    // samples past the 16th of an instrument, which are not loaded
};

// The loader proper: reads the file behind `stream` into `module` (a zeroed
// record from the player's allocator), taking every pattern, instrument and
// sample from the player's allocator; loading and freeing are the player's
// (player.h). Limits: more than 32 channels, a bad signature, a header cut
// short (the file or the stated header size ends before the song's order
// entries) or a file that ends before any sample data refuse the file; a song
// length above 256, envelope point counts above 12, envelope values above 64,
// sample volumes above 64, loops reaching past the sample and a default BPM
// outside 32..255 are clamped; an instrument keeps its first 16 samples; data
// that a truncated file lacks reads as zero. False with the player's error set
// on a refusal; the partly read module is then freed with freeModule.
bool readXm(Player& player, XmModule* module, ByteStream* stream, XmReadNotes* notes = nullptr);

// The pattern that order position `order` names, or null when the position is
// outside the song or names no stored pattern.
const XmPattern* patternAtOrder(const XmModule* module, std::int32_t order);

} // namespace tarvo::music
