// Row processing: the per-tick operation and the first tick of every row.
#include "music/effects.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/replay.h"

#include <algorithm>

namespace tarvo::music {

// Returns the current row's cells. A pattern keeps its rows one after another, channelCount cells
// each, so row r starts at cell r * channelCount. The 64-bit product avoids overflow before the
// pointer offset. Returns null when there are no channels, no pattern at the order, no cells, or
// the row lies outside the pattern.
const XmNote* currentRowCells(const XmModule* m) {
    const XmPattern* pattern = patternAtOrder(m, m->order);
    if (m->channelCount <= 0 || !pattern || !pattern->cells) return nullptr;
    if (m->row < 0 || m->row >= pattern->rowCount) return nullptr;
    return pattern->cells + static_cast<std::int64_t>(m->row) * m->channelCount;
}

namespace {

// Every update bit except the trigger; ANDing it into updateFlags cancels a pending note start and
// keeps the other pending updates.
constexpr std::uint8_t kNoTrigger = static_cast<std::uint8_t>(~kUpdateTrigger);

void clearBits(Track& t, std::uint8_t bits) {
    t.updateFlags &= static_cast<std::uint8_t>(~bits);
}

// First-tick actions of the extended effects, by sub-effect.
void extFinePortaUp(ChannelContext& c) {
    // E1x runs on the first tick only. A nonzero x replaces the memory and E10 reuses it; the
    // period moves by 4 units per step, so E13 moves it by -12.
    if (c.lo) c.track.finePortaUpMemory = c.lo;
    slidePitch(c, -4 * c.track.finePortaUpMemory);
}
void extFinePortaDown(ChannelContext& c) {
    if (c.lo) c.track.finePortaDownMemory = c.lo;
    slidePitch(c, 4 * c.track.finePortaDownMemory);
}
void extVibratoWave(ChannelContext& c) {
    // The vibrato wave sits in the low nibble, so the tremolo wave in the high nibble is kept.
    c.track.waveControl = static_cast<std::uint8_t>((c.track.waveControl & 0xf0) | c.lo);
}
void extFinetune(ChannelContext& c) {
    // Under FastTracker 2's rules takeNoteFinetune has already taken E5x with the note, so nothing
    // is left to do here.
    if (c.rules.finetuneForRowNote) return; // taken with the row's note
    if (&c.sample == &emptySample) return;
    c.track.finetuneSample = &c.sample;
    c.track.finetune = static_cast<std::int8_t>(c.lo);
}
void extPatternLoop(ChannelContext& c) {
    Track& t = c.track;
    // E60 marks the loop's start row. The first E6x loads x and jumps back; each later pass counts
    // down and jumps while the count stays nonzero. With E62 the count goes 2, 1, 0, so the loop
    // plays three times and the next E62 starts over.
    if (c.lo == 0) {
        t.loopRow = c.module->row;
        return;
    }
    t.loopCount = t.loopCount == 0 ? c.lo : t.loopCount - 1;
    if (t.loopCount != 0) c.module->nextRow = t.loopRow;
}
void extTremoloWave(ChannelContext& c) {
    c.track.waveControl = static_cast<std::uint8_t>((c.track.waveControl & 0x0f) | c.lo << 4);
}
void extSetPanning(ChannelContext& c) {
    // E8F gives 15 * 16 = 240 under the demo's rules and 255 with the factor 17.
    c.track.panning = c.lo * (c.rules.coarsePanningToFullRight ? 17 : 16);
    c.track.updateFlags |= kUpdatePanning;
}
// Up and down share one memory, so an EA0 repeats the last EBx's step as well as EAx's.
void extFineVolUp(ChannelContext& c) {
    if (c.lo) c.track.fineVolumeSlideMemory = c.lo;
    raiseVolume(c.track, c.track.fineVolumeSlideMemory);
}
void extFineVolDown(ChannelContext& c) {
    if (c.lo) c.track.fineVolumeSlideMemory = c.lo;
    lowerVolume(c.track, c.track.fineVolumeSlideMemory);
}
void extNoteDelay(ChannelContext& c) {
    // The note must not sound before tick x. All of the row's updates are cancelled, and the
    // period, volume and panning from before the row come back, so the voice plays on unchanged
    // until tickExtended starts the note.
    clearBits(c.track, kUpdateFrequency | kUpdateVolume | kUpdatePanning | kUpdateTrigger);
    c.track.volume = c.savedVolume;
    c.track.period = c.savedPeriod;
    c.track.panning = c.savedPanning;
}
void extPatternDelay(ChannelContext& c) {
    // replayTick lengthens the row by these ticks. At speed 6, EE2 adds 12, so the row lasts 18
    // ticks.
    c.module->patternDelayTicks = c.lo * c.module->speed;
}

// Indexed by E's high nibble. A null entry has no first-tick work; E9x, ECx and the note of EDx
// act on later ticks in tickExtended.
constexpr ChannelAction kExtendedRowActions[16] = {
    nullptr,        extFinePortaUp, extFinePortaDown, nullptr, extVibratoWave, extFinetune,
    extPatternLoop, extTremoloWave, extSetPanning,    nullptr, extFineVolUp,   extFineVolDown,
    nullptr,        extNoteDelay,   extPatternDelay,  nullptr,
};

// First-tick actions of the effects.
std::uint8_t param(const ChannelContext& c) {
    return c.cell.effectParam;
}

// Only the memory is set here; the slide itself runs on the later ticks.
void rowPortaUp(ChannelContext& c) {
    if (param(c)) c.track.portaUpMemory = param(c);
}
void rowPortaDown(ChannelContext& c) {
    if (param(c)) c.track.portaDownMemory = param(c);
}
void rowTonePorta(ChannelContext& c) {
    if (param(c)) c.track.portaSpeed = param(c);
    // The row's note is only the slide's target. Clearing the trigger and frequency keeps the
    // playing note at its current period, and processChannel has already left t.period alone.
    c.track.portaTarget = c.track.notePeriod;
    clearBits(c.track, kUpdateTrigger | kUpdateFrequency);
}
void rowVibrato(ChannelContext& c) {
    if (c.hi) c.track.vibratoSpeed = c.hi;
    if (c.lo) c.track.vibratoDepth = c.lo;
    // Applied on the first tick without advancing the vibrato's position; tickVibrato advances it.
    applyVibrato(c.track, c.rules.sineFromTable);
}
void rowTonePortaVolSlide(ChannelContext& c) {
    c.track.portaTarget = c.track.notePeriod;
    if (param(c)) c.track.volumeSlideMemory = param(c);
    clearBits(c.track, kUpdateTrigger | kUpdateFrequency);
}
void rowVibratoVolSlide(ChannelContext& c) {
    if (param(c)) c.track.volumeSlideMemory = param(c);
    applyVibrato(c.track, c.rules.sineFromTable);
}
void rowTremolo(ChannelContext& c) {
    if (c.hi) c.track.tremoloSpeed = c.hi;
    if (c.lo) c.track.tremoloDepth = c.lo;
}
void rowSetPanning(ChannelContext& c) {
    c.track.panning = param(c);
    c.track.updateFlags |= kUpdatePanning;
}
void rowSampleOffset(ChannelContext& c) {
    Track& t = c.track;
    if (param(c)) t.sampleOffsetMemory = param(c);
    // Each offset step is 256 frames, so 910 starts at 4096. The loop end is summed in 64 bits so
    // it cannot wrap. An offset at or past the loop end starts no note and sets the rewind flag.
    const std::uint32_t offset = static_cast<std::uint32_t>(t.sampleOffsetMemory) * 256;
    const std::uint64_t loopEnd =
        static_cast<std::uint64_t>(c.sample.loopStart) + c.sample.loopLength;
    if (offset < loopEnd) {
        t.voice->startOffset = offset;
    } else {
        t.updateFlags &= kNoTrigger;
        t.updateFlags |= kUpdateRewind;
    }
}
void rowVolumeSlide(ChannelContext& c) {
    if (param(c)) c.track.volumeSlideMemory = param(c);
}
void rowPositionJump(ChannelContext& c) {
    XmModule* m = c.module;
    m->nextRow = 0;
    // An order past the song's length falls back to 0. The flag tells a Dxy in a later channel of
    // this row to keep this order.
    m->nextOrder = param(c) < m->songLength ? param(c) : 0;
    *c.positionJump = true;
}
void rowSetVolume(ChannelContext& c) {
    setVolume(c.track, std::min<std::int32_t>(param(c), 64));
}
void rowPatternBreak(ChannelContext& c) {
    XmModule* m = c.module;
    // The parameter is read as two decimal digits: D12 is row 1 * 10 + 2 = 12, and anything above
    // 63 becomes row 0.
    const std::int32_t row = c.hi * 10 + c.lo;
    m->nextRow = row > 63 ? 0 : row;
    // Without a jump earlier in the row the song moves to the next order, and past the last order
    // it wraps to 0. After a Bxx, its order stays but this row replaces its row 0.
    if (!*c.positionJump) m->nextOrder = m->order + 1;
    if (m->nextOrder >= m->songLength) m->nextOrder = 0;
}
void rowExtended(ChannelContext& c) {
    if (ChannelAction action = kExtendedRowActions[c.hi]) action(c);
}
void rowSetSpeed(ChannelContext& c) {
    // Values below 32 set ticks per row and 32 and up set the tempo. Under the demo's rules F00
    // stores a speed of 0.
    if (param(c) == 0 && c.rules.speedZeroIgnored) return;
    if (param(c) < 32) {
        c.module->speed = param(c);
    } else {
        setTempo(c.module, param(c));
    }
}
void rowSetGlobalVolume(ChannelContext& c) {
    c.module->globalVolume = std::min<std::int32_t>(param(c), 64);
    // Only this track's volume is flagged here. Under globalVolumeAtOnce, processRow then
    // refreshes every track.
    c.track.updateFlags |= kUpdateVolume;
}
void rowGlobalVolSlide(ChannelContext& c) {
    if (param(c)) c.module->globalVolumeSlideMemory = param(c);
}
void rowEnvelopePosition(ChannelContext& c) {
    if (c.instrument.volumeEnvelope.flags & kEnvelopeOn)
        setEnvelopePosition(c.track, c.instrument, param(c), c.rules.envelopePositionMovesOn);
}
void rowPanningSlide(ChannelContext& c) {
    // P00 changes neither the memory nor the flags; the slide runs in tickPanningSlide.
    if (!param(c)) return;
    c.track.panSlideMemory = param(c);
    c.track.updateFlags |= kUpdatePanning;
}
void rowMultiRetrig(ChannelContext& c) {
    // Under FastTracker 2's rules each nibble keeps its own memory and the first tick is counted
    // too. Otherwise R00 keeps both and any other value replaces both, zero nibbles included.
    if (c.rules.retrigCountsTicks) {
        if (c.hi) c.track.retrigVolume = c.hi;
        if (c.lo) c.track.retrigInterval = c.lo;
        countMultiRetrig(c.track);
        return;
    }
    if (!param(c)) return;
    c.track.retrigVolume = c.hi;
    c.track.retrigInterval = c.lo;
}
void rowTremor(ChannelContext& c) {
    if (param(c)) {
        // Stored plus one: T12 sounds for 2 ticks and is silent for 3.
        c.track.tremorOnTicks = static_cast<std::uint8_t>(c.hi + 1);
        c.track.tremorOffTicks = static_cast<std::uint8_t>(c.lo + 1);
    }
    if (!c.rules.tremorOnLaterTicks) applyTremor(c.track);
}
void rowExtraFinePorta(ChannelContext& c) {
    Track& t = c.track;
    // X1y and X2y slide by y unscaled, a quarter of an E1x step of the same size. Other high
    // nibbles do nothing.
    if (c.hi == 1) {
        if (c.lo) t.extraFinePortaUpMemory = c.lo;
        slidePitch(c, -t.extraFinePortaUpMemory);
    } else if (c.hi == 2) {
        if (c.lo) t.extraFinePortaDownMemory = c.lo;
        slidePitch(c, t.extraFinePortaDownMemory);
    }
}

// Indexed by effect number, with letters going on after F. A null entry has no first-tick action.
constexpr ChannelAction kRowActions[kEffectTableSize] = {
    nullptr,              // 0 arpeggio: later ticks only
    rowPortaUp,           // 1
    rowPortaDown,         // 2
    rowTonePorta,         // 3
    rowVibrato,           // 4
    rowTonePortaVolSlide, // 5
    rowVibratoVolSlide,   // 6
    rowTremolo,           // 7
    rowSetPanning,        // 8
    rowSampleOffset,      // 9
    rowVolumeSlide,       // A
    rowPositionJump,      // B
    rowSetVolume,         // C
    rowPatternBreak,      // D
    rowExtended,          // E
    rowSetSpeed,          // F
    rowSetGlobalVolume,   // G
    rowGlobalVolSlide,    // H
    nullptr,
    nullptr,             // I, J
    nullptr,             // K key off: handled with the note
    rowEnvelopePosition, // L
    nullptr,
    nullptr,
    nullptr,         // M, N, O
    rowPanningSlide, // P
    nullptr,         // Q
    rowMultiRetrig,  // R
    nullptr,         // S
    rowTremor,       // T
    nullptr,
    nullptr,
    nullptr,           // U, V, W
    rowExtraFinePorta, // X
};

// The finetune a note on this cell plays with: under FastTracker 2's rules an
// E5x beside it sets it for this note alone ((x - 8) x 16).
void takeNoteFinetune(const ReplaySwitches& rules, Track& t, const XmNote& cell,
                      const XmSample& sample) {
    if (!rules.finetuneForRowNote) return;
    // Cleared on every note, so an E5x from an earlier row does not carry over. With x read as (x
    // - 8) x 16: E58 gives 0, E50 gives -128 and E5F gives 112.
    t.finetuneSample = nullptr;
    if (cell.effect == kEffectExtended && (cell.effectParam >> 4) == 0x5) {
        t.finetuneSample = &sample;
        t.finetune = static_cast<std::int8_t>((cell.effectParam & 15) * 16 - 128);
    }
}

// Steps run in a fixed order and later ones override earlier ones: latch the instrument and note,
// choose the sample, save the state EDx restores, settle tremolo or tremor, take the note's
// period, then release or reset, volume column, envelopes, effect, auto-vibrato and voice.
void processChannel(const ReplaySwitches& rules, XmModule* m, Track& t, const XmNote& cell,
                    bool& positionJump) {
    const bool tonePorta =
        cell.effect == kEffectTonePorta || cell.effect == kEffectTonePortaVolSlide;
    const bool hasNote = cell.note >= 1 && cell.note <= 96;
    // With a tone portamento neither the instrument nor the note is latched, so the playing sample
    // slides on.
    if (cell.instrument != 0 && !tonePorta)
        t.instrument = static_cast<std::uint8_t>(cell.instrument - 1);
    if (hasNote && !tonePorta) t.note = static_cast<std::uint8_t>(cell.note - 1);
    // Looked up after latching, so the choice reflects this row's instrument and note.
    const SampleChoice choice = lookupSample(m, t);
    // The sample an instrument number resets the track from: the new one, or
    // the one playing when a new instrument waits for its note.
    const bool keepsSample = rules.instrumentWaitsForNote && !hasNote && t.sample;
    const XmSample& resetFrom = keepsSample ? *t.sample : *choice.sample;
    // The track's sample changes only for an instrument index within the module's count.
    if (t.instrument < m->instrumentCount && !tonePorta && !keepsSample) t.sample = choice.sample;
    // Saved before the note and effects change them, for extNoteDelay to put back.
    const std::int32_t savedPeriod = t.period, savedVolume = t.volume, savedPanning = t.panning;
    if (rules.tremorOnLaterTicks) {
        // Under FastTracker 2's rules a muted tremor cancels the whole volume. Otherwise, leaving
        // a tremolo folds its offset into the volume, so the level stays where the tremolo left
        // it.
        t.volumeDelta = t.tremorMuted ? -t.volume : 0;
    } else {
        if (t.lastEffect == kEffectTremolo && cell.effect != kEffectTremolo)
            t.volume += t.volumeDelta;
        t.volumeDelta = 0;
    }
    t.lastEffect = cell.effect;
    t.updateFlags = 0;
    if (hasNote) {
        takeNoteFinetune(rules, t, cell, *choice.sample);
        t.realNote = static_cast<std::uint8_t>(choice.sample->relativeNote + cell.note - 1);
        const std::int8_t finetune = finetuneOf(t, *choice.sample);
        // The base period of the sample's relative note plus the row's note, with the finetune
        // finetuneOf picks.
        t.notePeriod = rules.notesOnSixteenthGrid ? gridPeriodForNote(m, t.realNote, finetune)
                                                  : periodForNote(m, t.realNote, finetune);
        if (!tonePorta) t.period = t.notePeriod;
        t.updateFlags = kUpdateTrigger;
    }
    t.periodDelta = 0;
    t.updateFlags |= kUpdateFrequency | kUpdateVolume;
    // Note 255 releases. So does Kxx, except under FastTracker 2's rules, where only K00 acts on
    // the row and tickKeyOff releases the others on tick xx.
    const bool releases = cell.note == 255 || (cell.effect == kEffectKeyOff &&
                                               (!rules.keyOffOnTick || !cell.effectParam));
    // Under FastTracker 2's rules the release comes first, so an instrument number beside it
    // restores the volume and panning but leaves the key released.
    if (releases && rules.keyOffOnTick) {
        // Released first: an instrument number beside it brings the volume back
        // and leaves the key released.
        releaseKey(t, *choice.instrument);
        if (cell.instrument != 0) {
            setVolume(t, resetFrom.volume);
            t.panning = static_cast<std::int32_t>(resetFrom.panning);
            t.updateFlags |= kUpdatePanning;
        }
    } else if (cell.instrument != 0) {
        const std::uint8_t tremor = t.tremorCounter;
        resetTrackFromSample(t, resetFrom);
        // resetTrackFromSample would restart tremor's phase; under tremorOnLaterTicks it is put
        // back.
        if (rules.tremorOnLaterTicks) t.tremorCounter = tremor; // its phase runs on
    }
    if (cell.volumeColumn != 0) applyVolumeColumn(t, cell.volumeColumn);
    // Under the demo's rules the key off is marked only after the volume column has run.
    if (releases && !rules.keyOffOnTick) t.keyOff = true;
    advanceEnvelopes(t, *choice.instrument, !rules.keyOffOnTick);
    // The row actions also get the position-jump flag and the saved period, volume and panning.
    runEffect(kRowActions, rules, m, t, cell, choice, &positionJump, savedPeriod, savedVolume,
              savedPanning);
    // Auto-vibrato and the voice update come last, so they see every change made above.
    applyAutoVibrato(t, *choice.instrument, rules.sineFromTable);
    updateVoice(t, choice.sample, m, rules);
}

std::int32_t rowsAtOrder(const XmModule* m, std::int32_t order) {
    const XmPattern* pattern = patternAtOrder(m, order);
    // 0 when there is no pattern, so replayTick's check sends any row there to row 0.
    return pattern ? pattern->rowCount : 0;
}

} // namespace

void processRow(Player& player, XmModule* m) {
    // -1 means no jump or loop was asked for; replayTick fills in the next row afterwards.
    m->nextOrder = -1;
    m->nextRow = -1;
    const XmNote* cells = currentRowCells(m);
    if (!cells) return;
    const ReplaySwitches& rules = switchesOf(player.rules);
    // Snapshot so a Gxx anywhere in the row can be detected once every channel has run.
    const std::int32_t globalVolume = m->globalVolume;
    bool positionJump = false;
    for (std::int32_t c = 0; c < m->channelCount; ++c) {
        processChannel(rules, m, player.tracks[c], cells[c], positionJump);
    }
    if (rules.globalVolumeAtOnce && m->globalVolume != globalVolume) applyGlobalVolume(player, m);
}

void applyGlobalVolume(Player& player, XmModule* m) {
    for (std::int32_t c = 0; c < m->channelCount; ++c) {
        Track& t = player.tracks[c];
        // Tracks with no voice are skipped. The flags are replaced, so only the volume is sent
        // again.
        if (!t.voice) continue;
        t.updateFlags = kUpdateVolume;
        updateVoice(t, lookupSample(m, t).sample, m, switchesOf(player.rules));
    }
}

// Tick 0 first moves to the row scheduled last time, then plays it. If no effect chose the next
// row, the next row is scheduled, rolling on to the next order at the pattern's end and past the
// last order to a valid restart position or else 0. With 64 rows, row 63 leads to the next order's
// row 0.
void replayTick(Player& player, XmModule* m, void*) {
    if (m->tick != 0) {
        processTick(player, m);
    } else {
        if (m->nextOrder >= 0) m->order = m->nextOrder;
        if (m->nextRow >= 0) m->row = m->nextRow;
        // A break or loop to a row the destination pattern lacks starts it over.
        if (m->row >= rowsAtOrder(m, m->order)) m->row = 0;
        processRow(player, m);
        if (m->nextRow == -1) {
            m->nextRow = m->row + 1;
            if (m->nextRow >= rowsAtOrder(m, m->order)) {
                m->nextOrder = m->order + 1;
                if (m->nextOrder >= m->songLength) {
                    const bool restartValid =
                        m->restartPosition >= 0 && m->restartPosition < m->songLength;
                    m->nextOrder = restartValid ? m->restartPosition : 0;
                }
                m->nextRow = 0;
            }
        }
    }
    // tick counts from 0, which is the row's first tick. The row ends after speed plus any pattern
    // delay ticks, and the delay is used up there.
    m->tick += 1;
    if (m->tick >= m->speed + m->patternDelayTicks) {
        m->patternDelayTicks = 0;
        m->tick = 0;
    }
}

} // namespace tarvo::music
