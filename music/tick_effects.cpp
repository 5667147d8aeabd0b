// Tick effects: every tick of a row after the first.
#include "music/effects.h"
#include "music/player.h"
#include "music/replay.h"

#include <algorithm>

namespace tarvo::music {
namespace {

// Keeps the updates other than the bits given.
void clearBits(Track& t, std::uint8_t bits) {
    t.updateFlags &= static_cast<std::uint8_t>(~bits);
}

// Later-tick actions of the volume column, by high nibble.
void volumeColumnTick(Track& t, std::uint8_t v, bool sineTable) {
    // Runs on every later tick: 0x63 lowers the volume by 3 on each one, 0xB sets the depth and
    // both applies and advances the vibrato, 0xD and 0xE move the panning left and right, and 0xF
    // continues the tone portamento.
    const std::int32_t x = v & 15;
    switch (v >> 4) {
    case 0x6:
        lowerVolume(t, x);
        break;
    case 0x7:
        raiseVolume(t, x);
        break;
    case 0xB:
        t.vibratoDepth = static_cast<std::uint8_t>(x);
        applyVibrato(t, sineTable);
        advanceVibrato(t);
        break;
    case 0xD:
        shiftPanning(t, -x);
        break;
    case 0xE:
        shiftPanning(t, x);
        break;
    case 0xF:
        applyTonePortamento(t);
        break;
    default:
        break; // set volume, fine slides, vibrato speed, set panning: first tick only
    }
}

// New volume of the multi retrigger, by retrigVolume: v * mul / div + add.
struct RetrigChange {
    // Index 0 and 8 leave the volume as it is, 6 gives two thirds (48 becomes 32), 7 a half, E one
    // and a half and F double; the rest add or subtract a step.
    std::int8_t add;
    std::uint8_t mul, div;
};
constexpr RetrigChange kRetrigTable[16] = {
    {0, 1, 1}, {-1, 1, 1}, {-2, 1, 1}, {-4, 1, 1}, {-8, 1, 1}, {-16, 1, 1}, {0, 2, 3}, {0, 1, 2},
    {0, 1, 1}, {1, 1, 1},  {2, 1, 1},  {4, 1, 1},  {8, 1, 1},  {16, 1, 1},  {0, 3, 2}, {0, 2, 1},
};

void tickArpeggio(ChannelContext& c) {
    if (c.cell.effectParam == 0) return;
    Track& t = c.track;
    // FastTracker 2 counts the ticks of a row down to 1: the base note falls on
    // the ticks whose count left is a multiple of 3.
    const std::int32_t tick = c.module->tick;
    // Adding 3 before the last % 3 keeps the phase non-negative once a pattern delay carries the
    // tick past the speed. At speed 6, FastTracker 2's rules play lo, hi and then base on ticks 1
    // to 3, while the demo's rules play hi, lo and then base.
    const std::int32_t phase =
        c.rules.arpeggioFromRowEnd ? ((c.module->speed - tick) % 3 + 3) % 3 : tick % 3;
    if (phase != 0) {
        const std::int32_t s = phase == 1 ? c.hi : c.lo;
        if (c.rules.notesOnSixteenthGrid) {
            // The note's period from the grid; linear periods raise the pitch
            // by their delta, Amiga ones lower it.
            const std::int32_t to =
                gridSemitonesAbove(c.module, t.period, finetuneOf(t, c.sample), s);
            t.periodDelta = c.module->flags & 1 ? t.period - to : to - t.period;
        } else if (c.module->flags & 1) {
            // Linear periods move 64 units per semitone, so an arpeggio step of 3 gives 192.
            t.periodDelta = 64 * s;
        } else {
            const std::int8_t finetune = finetuneOf(t, c.sample);
            t.periodDelta =
                amigaPeriod(t.realNote + s, finetune) - amigaPeriod(t.realNote, finetune);
        }
    }
    // Set on base-note ticks too, so the voice returns to the base frequency after processTick has
    // zeroed the delta.
    t.updateFlags |= kUpdateFrequency;
}
void tickPortaUp(ChannelContext& c) {
    Track& t = c.track;
    if (c.rules.slidesStopAtPeriodEnds) {
        slidePitch(c, -4 * t.portaUpMemory);
    } else {
        // Under the demo's rules the period stops at 56.
        t.period = std::max(t.period - 4 * t.portaUpMemory, 56); // within the bound from above
    }
    t.periodDelta = 0;
    t.updateFlags |= kUpdateFrequency;
}
void tickPortaDown(ChannelContext& c) {
    Track& t = c.track;
    slidePitch(c, 4 * t.portaDownMemory);
    t.periodDelta = 0;
    t.updateFlags |= kUpdateFrequency;
}
void tickTonePorta(ChannelContext& c) {
    c.track.periodDelta = 0;
    applyTonePortamento(c.track);
}
void tickVibrato(ChannelContext& c) {
    applyVibrato(c.track, c.rules.sineFromTable);
    advanceVibrato(c.track);
}
void tickTonePortaVolSlide(ChannelContext& c) {
    tickTonePorta(c);
    volumeSlide(c.track);
}
void tickVibratoVolSlide(ChannelContext& c) {
    tickVibrato(c);
    volumeSlide(c.track);
}
void tickTremolo(ChannelContext& c) {
    applyTremolo(c.track, c.rules.tremoloRampFollowsVibrato, c.rules.sineFromTable);
}
void tickVolumeSlide(ChannelContext& c) {
    volumeSlide(c.track);
}
void tickExtended(ChannelContext& c) {
    Track& t = c.track;
    const std::int32_t tick = c.module->tick;
    switch (c.hi) {
    case 0x9: // retrigger
        // E90 never retriggers.
        if (c.lo != 0 && tick % c.lo == 0) {
            t.updateFlags |= kUpdateTrigger | kUpdateFrequency | kUpdateVolume;
        }
        break;
    case 0xC: // note cut
        // Ticks here start at 1, as tick 0 goes to processRow.
        if (tick == c.lo) {
            setVolume(t, 0);
        }
        break;
    case 0xD: // note delay
        if (tick == c.lo) {
            // The delayed note takes the sample's volume and panning, the note's period and the
            // row's volume column.
            resetTrackFromSample(t, c.sample);
            t.period = t.notePeriod;
            t.updateFlags |= kUpdateFrequency;
            if (c.cell.volumeColumn != 0) applyVolumeColumn(t, c.cell.volumeColumn);
            t.updateFlags |= kUpdateTrigger;
            // The envelopes' first values sound with the note.
            if (c.rules.delayedNoteStartsEnvelopes) advanceEnvelopes(t, c.instrument, false);
        } else {
            // Before tick x the row's updates are held back, so the old note plays on untouched.
            clearBits(t, kUpdateFrequency | kUpdateVolume | kUpdatePanning | kUpdateTrigger);
        }
        break;
    default:
        break;
    }
}
void tickKeyOff(ChannelContext& c) {
    // Only under FastTracker 2's rules, on tick xx; K00 was released with the note.
    if (!c.rules.keyOffOnTick || c.module->tick != c.cell.effectParam) return;
    releaseKey(c.track, c.instrument);
}
void tickGlobalVolSlide(ChannelContext& c) {
    // Both the global volume and the panning slides move by the memory's nibbles within their
    // ranges, 0 to 64 and 0 to 255.
    c.module->globalVolume =
        slideByNibbles(c.module->globalVolume, c.module->globalVolumeSlideMemory, 64);
}
void tickPanningSlide(ChannelContext& c) {
    c.track.panning = slideByNibbles(c.track.panning, c.track.panSlideMemory, 255);
    c.track.updateFlags |= kUpdatePanning;
}
// Rxy's retrigger: the volume change, then the note again.
void multiRetrig(Track& t) {
    if (t.retrigVolume != 0) {
        // Only the low nibble indexes the table, and the result is clamped to 0 to 64 before the
        // note starts again.
        const RetrigChange& r = kRetrigTable[t.retrigVolume & 15];
        const std::int32_t v = t.volume * r.mul / r.div + r.add;
        setVolume(t, std::max(std::min(v, 64), 0));
    }
    t.updateFlags |= kUpdateTrigger;
}
void tickMultiRetrig(ChannelContext& c) {
    Track& t = c.track;
    // FastTracker 2's rules count ticks; the demo's rules retrigger on each tick that is a
    // multiple of the interval.
    if (c.rules.retrigCountsTicks) {
        countMultiRetrig(t);
    } else if (t.retrigInterval != 0 && c.module->tick % t.retrigInterval == 0) {
        multiRetrig(t);
    }
}
void tickTremor(ChannelContext& c) {
    if (c.rules.tremorOnLaterTicks) {
        countTremor(c.track);
    } else {
        applyTremor(c.track);
    }
}

// Indexed as kRowActions. A null entry does nothing on the later ticks.
constexpr ChannelAction kTickActions[kEffectTableSize] = {
    tickArpeggio,          // 0
    tickPortaUp,           // 1
    tickPortaDown,         // 2
    tickTonePorta,         // 3
    tickVibrato,           // 4
    tickTonePortaVolSlide, // 5
    tickVibratoVolSlide,   // 6
    tickTremolo,           // 7
    nullptr,               // 8
    nullptr,               // 9
    tickVolumeSlide,       // A
    nullptr,
    nullptr,
    nullptr,      // B, C, D
    tickExtended, // E
    nullptr,
    nullptr,            // F, G
    tickGlobalVolSlide, // H
    nullptr,
    nullptr,
    tickKeyOff,
    nullptr, // I, J, K, L
    nullptr,
    nullptr,
    nullptr,          // M, N, O
    tickPanningSlide, // P
    nullptr,          // Q
    tickMultiRetrig,  // R
    nullptr,          // S
    tickTremor,       // T
    nullptr,
    nullptr,
    nullptr,
    nullptr, // U, V, W, X
};

} // namespace

void countMultiRetrig(Track& t) {
    // R03 counts 1, 2, 3 and retriggers on the third tick, then starts counting from 0 again.
    if (++t.retrigCounter < t.retrigInterval) return;
    t.retrigCounter = 0;
    multiRetrig(t);
}

void processTick(Player& player, XmModule* m) {
    const XmNote* cells = currentRowCells(m);
    if (!cells) return;
    const ReplaySwitches& rules = switchesOf(player.rules);
    const std::int32_t globalVolume = m->globalVolume;
    for (std::int32_t ch = 0; ch < m->channelCount; ++ch) {
        const XmNote& cell = cells[ch];
        Track& t = player.tracks[ch];
        const SampleChoice choice = lookupSample(m, t);
        // Both deltas are rebuilt every tick, so vibrato, arpeggio and tremolo offsets are
        // recomputed from the base values and never pile up.
        t.volumeDelta = rules.tremorOnLaterTicks && t.tremorMuted ? -t.volume : 0;
        t.periodDelta = 0;
        t.updateFlags = 0;
        // Envelopes advance before the effects, so an effect's volume or panning change is applied
        // on top of them.
        advanceEnvelopes(t, *choice.instrument, false);
        volumeColumnTick(t, cell.volumeColumn, rules.sineFromTable);
        runEffect(kTickActions, rules, m, t, cell, choice);
        applyAutoVibrato(t, *choice.instrument, rules.sineFromTable);
        updateVoice(t, choice.sample, m, rules);
    }
    if (rules.globalVolumeAtOnce && m->globalVolume != globalVolume) {
        applyGlobalVolume(player, m);
    }
}

} // namespace tarvo::music
