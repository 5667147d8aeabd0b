#pragma once
// Shared by row processing and the tick effects: one channel's view of a row.
#include "music/replay_rules.h"
#include "music/track.h"
#include "music/xm_module.h"

#include <algorithm>

namespace tarvo::music {

struct Player;

// Effect numbers as in the XM format.
enum XmEffect : std::uint8_t {
    kEffectArpeggio = 0x0,
    kEffectPortaUp = 0x1,
    kEffectPortaDown = 0x2,
    kEffectTonePorta = 0x3,
    kEffectVibrato = 0x4,
    kEffectTonePortaVolSlide = 0x5,
    kEffectVibratoVolSlide = 0x6,
    kEffectTremolo = 0x7,
    kEffectSetPanning = 0x8,
    kEffectSampleOffset = 0x9,
    kEffectVolumeSlide = 0xA,
    kEffectPositionJump = 0xB,
    kEffectSetVolume = 0xC,
    kEffectPatternBreak = 0xD,
    kEffectExtended = 0xE,
    kEffectSetSpeed = 0xF,
    kEffectSetGlobalVolume = 0x10,  // G
    kEffectGlobalVolSlide = 0x11,   // H
    kEffectKeyOff = 0x14,           // K
    kEffectEnvelopePosition = 0x15, // L
    kEffectPanningSlide = 0x19,     // P
    kEffectMultiRetrig = 0x1B,      // R
    kEffectTremor = 0x1D,           // T
    kEffectExtraFinePorta = 0x21,   // X
    kEffectTableSize = 0x22,
};

struct ChannelContext {
    const ReplaySwitches& rules;
    XmModule* module;
    Track& track;
    const XmNote& cell;
    const XmInstrument& instrument;
    const XmSample& sample;
    std::uint8_t hi, lo;
    // First tick only.
    bool* positionJump;
    std::int32_t savedPeriod, savedVolume, savedPanning;
};

using ChannelAction = void (*)(ChannelContext& c);

// Runs the action `actions` holds for the cell's effect, if any. Later ticks pass no
// position-jump flag and no saved values.
inline void runEffect(const ChannelAction (&actions)[kEffectTableSize], const ReplaySwitches& rules,
                      XmModule* module, Track& track, const XmNote& cell,
                      const SampleChoice& choice, bool* positionJump = nullptr,
                      std::int32_t savedPeriod = 0, std::int32_t savedVolume = 0,
                      std::int32_t savedPanning = 0) {
    if (cell.effect >= kEffectTableSize) return;
    const ChannelAction action = actions[cell.effect];
    if (!action) return;
    ChannelContext c{rules,
                     module,
                     track,
                     cell,
                     *choice.instrument,
                     *choice.sample,
                     static_cast<std::uint8_t>(cell.effectParam >> 4),
                     static_cast<std::uint8_t>(cell.effectParam & 15),
                     positionJump,
                     savedPeriod,
                     savedVolume,
                     savedPanning};
    action(c);
}

// Every track's voice takes the module's global volume at once.
void applyGlobalVolume(Player& player, XmModule* module);

// Counts one tick of Rxy and retriggers when the count reaches the interval.
void countMultiRetrig(Track& track);

// The cells of the row the module is on, or null when there are none to read.
const XmNote* currentRowCells(const XmModule* module);

// A pitch slide by `by`, within the periods the rules allow.
inline void slidePitch(const ChannelContext& c, std::int32_t by) {
    if (c.rules.slidesStopAtPeriodEnds) {
        c.track.period = std::clamp(c.track.period + by, 1, 31999);
    } else {
        slidePeriod(c.track, by);
    }
}

inline void volumeSlide(Track& t) {
    setVolume(t, slideByNibbles(t.volume, t.volumeSlideMemory, 64));
}

} // namespace tarvo::music
