#pragma once
// Replay rules: where the demo's own rules and FastTracker 2's part ways, as a
// few named switches. A player reads its set once per row or tick, never per
// sample.
#include <cstdint>

namespace tarvo::music {

enum class ReplayRules : std::uint8_t {
    Demo,         // the rules the demo's song is written for
    FastTracker2, // FastTracker 2's, as composers of other songs heard them
};

struct ReplaySwitches {
    // The arpeggio's note on a tick follows the ticks left in the row (the
    // base note on the row's last tick), not the ticks done.
    bool arpeggioFromRowEnd;
    // Note periods sit on a grid of sixteenths of a semitone (the finetune's
    // low 3 bits dropped), and an arpeggio's note is the slid period rounded to
    // the nearest semitone of that grid and moved up, at most to its last note.
    bool notesOnSixteenthGrid;
    // E5x sets the finetune of the note on its row only, before its period is
    // taken; the sample keeps its own for the next note.
    bool finetuneForRowNote;
    // A change of the global volume (Gxx, Hxx) reaches every track on its tick.
    bool globalVolumeAtOnce;
    // Key off as FastTracker 2 does it: Kxx on tick xx (K00 on the row's
    // first), and an instrument number beside a key off restores the volume
    // without taking the release back.
    bool keyOffOnTick;
    // An instrument number without a note resets the volume, panning and
    // envelopes from the sample that is playing; the new instrument waits for
    // a note.
    bool instrumentWaitsForNote;
    // Tremor counts its on and off ticks on the later ticks of rows only,
    // keeps its phase across rows and notes, and its silence stays until the
    // volume is next set (an instrument, the volume column, Cxx, a slide); a
    // tremolo leaves the volume set as it was.
    bool tremorOnLaterTicks;
    // Rxy counts every tick of the rows it is on, the first included, and
    // retriggers when the count reaches y; each nibble keeps its own memory.
    bool retrigCountsTicks;
    // The tremolo's ramp falls or rises with the vibrato's position, not its
    // own, and its fourth waveform is the square.
    bool tremoloRampFollowsVibrato;
    // Pitch slides stop at periods 1 and 31999, and the pitch follows the
    // period down without a floor; a linear period past the table's last
    // octave wraps its octave around (often to a pitch too low to hear move).
    bool slidesStopAtPeriodEnds;
    // F00 changes nothing.
    bool speedZeroIgnored;
    // Panning splits a voice's volume by the square roots of the two sides'
    // shares (the same power wherever it sits), not linearly (a centred voice
    // at half the volume on each side).
    bool squareRootPanning;
    // E8x sets the panning to x times 17 (E8F hard right), not x times 16.
    bool coarsePanningToFullRight;
    // A voice's volume moves to a new value across the tick (at least 5 ms, at
    // most 2048 frames); from or to silence, and as a note starts or hands over
    // to the next, in 5 ms. Otherwise every change takes the mixer's 128 frames.
    bool tickLongRamps;
    // Lxx plays the envelope's value at tick xx and moves on from there on the
    // next tick; a point's own tick counts to the segment after it. Otherwise
    // the envelope plays tick xx once more.
    bool envelopePositionMovesOn;
    // A note delayed by EDx starts its envelopes on the tick it sounds, not a
    // tick later (centred and at full volume until then).
    bool delayedNoteStartsEnvelopes;
    // Vibrato and tremolo take their sine from a table of 255 sin rounded down
    // (255 at the top), not from 256 |sin| worked out every tick; auto-vibrato
    // from a table of 64 sin rounded to nearest, not 64 sin rounded towards zero.
    bool sineFromTable;
    // A voice's volume reaches the mixer unrounded, split into a gain for each
    // side once a tick, not as whole 255ths (about 90 steps at the centre).
    bool unroundedVolume;
    // An instrument keeps up to 32 samples, as the trackers after FastTracker 2
    // write them, not the first 16.
    bool thirtyTwoSamples;
};

inline constexpr ReplaySwitches kReplaySwitches[] = {
    // Demo
    {.arpeggioFromRowEnd = false,
     .notesOnSixteenthGrid = false,
     .finetuneForRowNote = false,
     .globalVolumeAtOnce = false,
     .keyOffOnTick = false,
     .instrumentWaitsForNote = false,
     .tremorOnLaterTicks = false,
     .retrigCountsTicks = false,
     .tremoloRampFollowsVibrato = false,
     .slidesStopAtPeriodEnds = false,
     .speedZeroIgnored = false,
     .squareRootPanning = false,
     .coarsePanningToFullRight = false,
     .tickLongRamps = false,
     .envelopePositionMovesOn = false,
     .delayedNoteStartsEnvelopes = false,
     .sineFromTable = false,
     .unroundedVolume = false,
     .thirtyTwoSamples = false},
    // FastTracker2
    {.arpeggioFromRowEnd = true,
     .notesOnSixteenthGrid = true,
     .finetuneForRowNote = true,
     .globalVolumeAtOnce = true,
     .keyOffOnTick = true,
     .instrumentWaitsForNote = true,
     .tremorOnLaterTicks = true,
     .retrigCountsTicks = true,
     .tremoloRampFollowsVibrato = true,
     .slidesStopAtPeriodEnds = true,
     .speedZeroIgnored = true,
     .squareRootPanning = true,
     .coarsePanningToFullRight = true,
     .tickLongRamps = true,
     .envelopePositionMovesOn = true,
     .delayedNoteStartsEnvelopes = true,
     .sineFromTable = true,
     .unroundedVolume = true,
     .thirtyTwoSamples = true},
};

inline const ReplaySwitches& switchesOf(ReplayRules rules) {
    return kReplaySwitches[static_cast<int>(rules)];
}

// "demo" or "FastTracker 2".
inline const char* rulesName(ReplayRules rules) {
    return rules == ReplayRules::Demo ? "demo" : "FastTracker 2";
}

} // namespace tarvo::music
