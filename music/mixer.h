#pragma once
// Voice mixer: 64 voices summed into a float stereo buffer with linear
// interpolation, 32.32 fixed-point pitch, volume ramps (128 frames unless the
// voice says otherwise) and forward or
// ping-pong loops; then one conversion to clipped 16-bit PCM per block.
#include <cstdint>

namespace tarvo::music {

struct XmSample;

inline constexpr int kVoiceCount = 64;
inline constexpr int kRampFrames = 128;

// Which way a voice moves through its sample; Backward is the return leg of a
// ping-pong loop. A zeroed voice counts as Forward.
enum class VoiceDirection : std::int32_t { Forward = 1, Backward = 2 };

// The inner loops the mixer runs. Every path gives the same samples; Automatic
// takes the fastest one this processor runs. Simd128 is WebAssembly's SIMD, in a
// module built for it.
enum class MixPath : std::uint8_t { Automatic, Scalar, Sse2, Avx2, Simd128 };

// How the voices are summed. Double: double-precision interpolation and gains,
// the same samples as one call per stretch (mixVoicesInStretches); the demo's
// sound. Single: single precision, each voice over a whole call in chunks that
// end only at its loop or sample ends and ramp ends; faster, and the same samples
// however the frames are cut into calls. Automatic: Single for FastTracker 2's
// replay rules, Double for the demo's.
enum class MixPrecision : std::uint8_t { Automatic, Double, Single };

struct Voice {
    std::int32_t index;        // own number 0..63; channel c plays on voice c or c + 32
    std::int32_t volume;       // final volume from the replay engine (not read by the mixer)
    std::int32_t panning;      // final panning 0..255 (not read by the mixer)
    std::uint32_t startOffset; // frames; where the next note start begins
    const XmSample* sample;    // null: silent, skipped
    std::int32_t volumeLeft;   // target volumes 0..255, gain = volume / 255
    std::int32_t volumeRight;
    std::int32_t positionInt; // 32.32 play position
    std::uint32_t positionFrac;
    std::uint32_t stepFrac; // 32.32 advance per output frame
    std::int32_t stepInt;
    VoiceDirection direction;
    std::int32_t rampTargetLeft;
    std::int32_t rampTargetRight;
    std::uint32_t levelLeft; // current level in 1/256 volume steps, 0..65,280
    std::uint32_t levelRight;
    float rampStepLeft;
    float rampStepRight;
    std::int32_t rampFramesLeft; // 0: no ramp running
    std::int32_t rampFrames;     // how long the next volume change takes; 0: kRampFrames
    std::int32_t rampLength;     // frames of the running ramp (single precision)
    // Single precision with `fineGains`: the target gains of each side, taken
    // instead of volumeLeft / 255 and volumeRight / 255, and those the running
    // ramp heads for.
    float gainLeft, gainRight;
    float rampGainLeft, rampGainRight;
    bool fineGains;
};

// Sets the kVoiceCount voices of `table` silent, each with its own number and a step of
// one frame.
void clearVoices(Voice* table);

// Whether `path` runs here (built in and supported by the processor).
// Automatic always does.
bool mixPathAvailable(MixPath path);
// The path Automatic stands for on this processor.
MixPath fastestMixPath();

// Adds the kVoiceCount voices of `table` into `frameCount` interleaved stereo
// float frames. The caller clears the destination. Reads never leave a
// sample's buffer, whatever the step. A path that does not run here falls back
// to Automatic.
void mixVoices(Voice* table, float* destination, std::int32_t frameCount,
               MixPath path = MixPath::Automatic, double* planes = nullptr);

// The same samples and voice state as consecutive mixVoices calls over
// `frameCount` frames cut into stretches of `stretch` frames, the first one
// `firstStretch` long (no voice starts or changes between them); faster, since
// a steady voice far from its loop boundary is mixed across stretches in one go.
// `planes`, when `path` mixes into planes (mixPathUsesPlanes), is room for
// 2 x frameCount doubles, all zero, which the call leaves zero again; without it such
// a path mixes as the scalar one does (the same samples, slower).
void mixVoicesInStretches(Voice* table, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch,
                          MixPath path = MixPath::Automatic, double* planes = nullptr);

// Whether `path` (Automatic: the one it stands for here) mixes into two planes of
// doubles that its caller lends (WebAssembly SIMD).
bool mixPathUsesPlanes(MixPath path);

// Adds the voices as mixVoices does, in single precision (MixPrecision::Single),
// into `frameCount` left and `frameCount` right float values (planar). A voice
// steps by its whole step every frame, and a volume ramp's gain follows from its
// start and the frames done, so consecutive calls give the same samples and
// state as one call over their frames.
void mixVoicesSingle(Voice* table, float* left, float* right, std::int32_t frameCount,
                     MixPath path = MixPath::Automatic);

// The voices of `table` that play (a sample set) as a bit set, voice i in bit i.
// Mixed in ascending order, they are added in the same order every time, without
// a hard-to-predict branch per silent voice.
std::uint64_t playingVoices(const Voice* table);

// player.h mixes a player's own voice table with its mix path.

// Rounds to nearest (ties to even), clips to -32768..32767, 2 x frameCount values.
void convertToPcm16(std::int16_t* destination, const float* source, std::int32_t frameCount);

// The same from planar left and right values into interleaved frames.
void convertPlanarToPcm16(std::int16_t* destination, const float* left, const float* right,
                          std::int32_t frameCount);

// Gain helpers, as the mixer computes them (exposed for tests).
float gainOfVolume(std::int32_t volume);
float gainOfLevel(std::uint32_t level);
// The level (1/256 volume steps) nearest to a gain, ties to even; 0 below 0.
std::uint32_t levelOfGain(float gain);

} // namespace tarvo::music
