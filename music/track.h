#pragma once
// Track: the replay state of one module channel and the voice it drives, with
// the building blocks that connect it to the song (periods, sample lookup,
// instrument reset, volume column) and to its voice (updateVoice), and the
// per-tick modulation (envelopes, vibrato, tremolo, portamento, tremor, slides).
#include "music/replay_rules.h"

#include <cstdint>

namespace tarvo::music {

struct Voice;
struct XmModule;
struct XmInstrument;
struct XmSample;
struct XmEnvelope;

inline constexpr int kTrackCount = 32;

// Bits of Track::updateFlags.
inline constexpr std::uint8_t kUpdateFrequency = 1 << 0;
inline constexpr std::uint8_t kUpdateVolume = 1 << 1;
inline constexpr std::uint8_t kUpdatePanning = 1 << 2;
inline constexpr std::uint8_t kUpdateTrigger = 1 << 3;
inline constexpr std::uint8_t kUpdateRewind = 1 << 5;

struct Track {
    std::uint8_t note; // 0-based
    std::uint8_t updateFlags;
    Voice* voice;
    const XmSample* sample;
    std::int32_t period;
    std::int32_t volume;  // 0..64
    std::int32_t panning; // 0..255, centre 128
    std::int32_t volumeDelta;
    std::int32_t periodDelta;
    std::int32_t volEnvTick, volEnvPoint, volEnvValue, volEnvVolume, volEnvStep;
    bool volEnvDone;
    std::int32_t panEnvTick, panEnvPoint, panEnvValue, panEnvPanning, panEnvStep;
    bool panEnvDone;
    std::int32_t fadeVolume; // 0..65536
    std::int32_t autoVibPos;
    std::int32_t autoVibSweep;
    bool keyOff;
    std::uint8_t instrument; // 0-based
    std::uint8_t realNote;
    std::int32_t notePeriod;
    std::uint8_t lastEffect;
    std::int32_t sampleOffsetMemory;
    std::uint8_t portaDownMemory, portaUpMemory;
    std::uint8_t extraFinePortaDownMemory, extraFinePortaUpMemory;
    std::uint8_t volumeSlideMemory;
    std::uint8_t panSlideMemory;
    std::uint8_t retrigVolume, retrigInterval, retrigCounter;
    std::int32_t portaTarget;
    std::uint8_t portaSpeed;
    std::int8_t vibratoPos;
    std::uint8_t vibratoSpeed, vibratoDepth;
    std::int8_t tremoloPos;
    std::uint8_t tremoloSpeed, tremoloDepth;
    std::uint8_t tremorCounter, tremorOnTicks, tremorOffTicks;
    bool tremorMuted; // FastTracker 2's tremor left the note silent
    std::int32_t loopRow;
    std::int32_t loopCount;
    std::uint8_t waveControl; // low nibble vibrato, high nibble tremolo
    std::uint8_t fineVolumeSlideMemory;
    std::uint8_t finePortaUpMemory, finePortaDownMemory;
    // E5x: the finetune this track plays `finetuneSample` with instead of the
    // sample's own; the song itself is never written.
    const XmSample* finetuneSample;
    std::int8_t finetune;
};

// Periods stay within -kPeriodLimit..kPeriodLimit. Both frequency tables have
// long reached their floor (100 Hz) or ceiling there, so the bound changes no
// sound; it keeps hours of portamento from overflowing the period.
inline constexpr std::int32_t kPeriodLimit = 1 << 24;
// The demo's floor for a voice's frequency (Hz).
inline constexpr std::int64_t kLowestFrequency = 100;
// Moves the period by `by`, within the bound.
void slidePeriod(Track& track, std::int32_t by);

// Period and frequency.
std::int32_t periodForNote(const XmModule* module, std::int32_t realNote, std::int8_t finetune);
std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune);
// The period at `sixteenths` sixteenths of a semitone above C-0 (may be negative
// down to -16), in the module's table.
std::int32_t periodOnGrid(const XmModule* module, std::int32_t sixteenths);
// The note period on that grid: the finetune in sixteenths.
std::int32_t gridPeriodForNote(const XmModule* module, std::int32_t realNote, std::int8_t finetune);
// The period `semitones` above the semitone of the grid nearest `period`, at
// most the grid's last note (B-7 and fifteen sixteenths).
std::int32_t gridSemitonesAbove(const XmModule* module, std::int32_t period, std::int8_t finetune,
                                std::int32_t semitones);

// The instrument and sample a track plays; the empty records when its instrument
// or sample number is out of range.
struct SampleChoice {
    const XmInstrument* instrument;
    const XmSample* sample;
};
SampleChoice lookupSample(const XmModule* module, const Track& track);
// The finetune the track plays `sample` with: its E5x override, or the sample's own.
std::int8_t finetuneOf(const Track& track, const XmSample& sample);
void resetTrackFromSample(Track& track, const XmSample& sample);
void applyVolumeColumn(Track& track, std::uint8_t volumeColumn);
// The slides shared by the volume column and the fine slide effects: volume up to 64 or
// down to 0, panning either way, each marked for the voice.
// Sets the track's volume (and the volume heard: a tremolo's or tremor's change
// ends), marked for the voice.
void setVolume(Track& track, std::int32_t volume);
void raiseVolume(Track& track, std::int32_t by);
void lowerVolume(Track& track, std::int32_t by);
void shiftPanning(Track& track, std::int32_t by);
// `rules`: with slidesStopAtPeriodEnds, no floor under the frequency, and a
// linear period past the table's last octave takes the octave FastTracker 2's
// shift gives it (which wraps around); else the frequency is held at
// kLowestFrequency and above.
void updateVoice(Track& track, const XmSample* sample, const XmModule* module,
                 const ReplaySwitches& rules = switchesOf(ReplayRules::Demo));

// Envelopes and modulation.
struct EnvelopeState {
    std::int32_t& tick;
    std::int32_t& point;
    std::int32_t& value;
    std::int32_t& output;
    std::int32_t& step;
    bool& done;
};
void stepEnvelope(Track& track, const XmEnvelope& envelope, EnvelopeState state,
                  std::uint8_t updateBit);
// `cutReleased`: a released note whose instrument has no volume envelope is cut.
void advanceEnvelopes(Track& track, const XmInstrument& instrument, bool cutReleased);
// `sineTable`: the sine comes from a table (ReplaySwitches::sineFromTable).
void applyVibrato(Track& track, bool sineTable);
void advanceVibrato(Track& track);
// `rampFollowsVibrato`: the ramp's direction comes from the vibrato's position,
// and waveform 3 is the square.
void applyTremolo(Track& track, bool rampFollowsVibrato, bool sineTable);
// `sineTable`: the sine comes from a table of 64 sin rounded to nearest.
void applyAutoVibrato(Track& track, const XmInstrument& instrument, bool sineTable = false);
void applyTonePortamento(Track& track);
void applyTremor(Track& track);
// FastTracker 2's tremor on a later tick: counts down the on or off ticks left
// (tremorCounter: bit 7 on, the rest the ticks left) and silences the off ones.
void countTremor(Track& track);
// FastTracker 2's key off: the key is released, and a note whose instrument has
// no volume envelope falls silent (its volume goes to 0, which a later volume
// can bring back).
void releaseKey(Track& track, const XmInstrument& instrument);
std::int32_t slideByNibbles(std::int32_t value, std::uint8_t parameter, std::int32_t limit);

// Sets L: moves the volume envelope to tick x. `movesOn`: the next tick plays
// x + 1 (ReplaySwitches::envelopePositionMovesOn).
void setEnvelopePosition(Track& track, const XmInstrument& instrument, std::int32_t x,
                         bool movesOn = false);

// The voice a voice hands over to at a note start (c <-> c + 32).
inline constexpr int twinOf(int index) {
    return index < 32 ? index + 32 : index - 32;
}
// The twin of a voice that sits at its own index in its player's voice table.
Voice& twinVoice(Voice& voice);

} // namespace tarvo::music
