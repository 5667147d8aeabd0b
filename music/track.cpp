// Track state and voice update: notes to periods, sample lookup, instrument
// reset, the volume column's first tick, and the Track-to-Voice write-out.
#include "music/track.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo::music {
namespace {

// The Amiga formula's largest frequency (period 1); a linear period driven far
// below zero by fine slides is held there instead of overflowing.
constexpr double kMaxFrequency = 14317056.0;

std::int32_t amigaBase(std::int32_t k) {
    k = std::clamp(k, -64, 400); // keeps the power inside int32
    return static_cast<std::int32_t>(13.375 * std::pow(2.0, (132 - k) / 12.0));
}

} // namespace

Voice& twinVoice(Voice& voice) {
    // Voice i is element i of its table, so the table starts `index` voices back.
    Voice* table = &voice - voice.index;
    return table[twinOf(voice.index)];
}

void slidePeriod(Track& t, std::int32_t by) {
    t.period = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(t.period) + by, -kPeriodLimit, kPeriodLimit));
}

std::int32_t amigaPeriod(std::int32_t n, std::int32_t ft) {
    std::int32_t d;
    if (ft < 0 && n != 0) {
        d = (amigaBase(n) - amigaBase(n - 1)) * -ft;
    } else {
        d = (amigaBase(n) - amigaBase(n + 1)) * ft;
    }
    return amigaBase(n) - d / 128;
}

std::int32_t periodForNote(const XmModule* m, std::int32_t realNote, std::int8_t finetune) {
    if (m->flags & 1) return 7680 - 64 * realNote - finetune / 2;
    return amigaPeriod(realNote, finetune);
}

std::int32_t periodOnGrid(const XmModule* m, std::int32_t sixteenths) {
    if (m->flags & 1) return 7680 - 4 * sixteenths;
    const std::int32_t note = sixteenths >= 0 ? sixteenths / 16 : -((15 - sixteenths) / 16);
    return amigaPeriod(note, (sixteenths - 16 * note) * 8);
}

std::int32_t gridPeriodForNote(const XmModule* m, std::int32_t realNote, std::int8_t finetune) {
    return periodOnGrid(m, 16 * realNote + (finetune >> 3));
}

std::int32_t gridSemitonesAbove(const XmModule* m, std::int32_t period, std::int8_t finetune,
                                std::int32_t semitones) {
    constexpr std::int32_t kNotes = 96;
    const std::int32_t fine = finetune >> 3;
    // The highest semitone whose period half a semitone down is still above
    // `period`: the nearest one, found by halving as the table is searched.
    std::int32_t lo = 0, hi = kNotes;
    while (hi - lo > 1) {
        const std::int32_t mid = (lo + hi) / 2;
        if (period >= periodOnGrid(m, 16 * mid + fine - 8)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    const std::int32_t at = std::clamp(16 * (lo + semitones) + fine, -16, 16 * (kNotes - 1) + 15);
    return periodOnGrid(m, at);
}

SampleChoice lookupSample(const XmModule* m, const Track& t) {
    if (t.instrument >= m->instrumentCount || !m->instruments) {
        return {&emptyInstrument, &emptySample};
    }
    const XmInstrument& ins = m->instruments[t.instrument];
    if (t.note >= 96) return {&ins, &emptySample};
    const std::uint8_t s = ins.sampleMap[t.note];
    if (s >= kXmMaxSamples || !ins.samples[s]) return {&ins, &emptySample};
    return {&ins, ins.samples[s]};
}

std::int8_t finetuneOf(const Track& t, const XmSample& s) {
    return t.finetuneSample == &s ? t.finetune : s.finetune;
}

void resetTrackFromSample(Track& t, const XmSample& s) {
    setVolume(t, s.volume);
    t.panning = static_cast<std::int32_t>(s.panning);
    t.volEnvVolume = 64;
    t.volEnvPoint = t.volEnvTick = t.volEnvStep = 0;
    t.panEnvPanning = 32;
    t.panEnvPoint = t.panEnvTick = t.panEnvStep = 0;
    t.keyOff = false;
    t.fadeVolume = 65536;
    t.volEnvDone = t.panEnvDone = false;
    t.autoVibSweep = t.autoVibPos = 0;
    t.tremorCounter = 0;
    if ((t.waveControl & 0x0f) < 4) t.vibratoPos = 0;
    if ((t.waveControl >> 4) < 4) t.tremoloPos = 0;
    t.updateFlags |= kUpdateVolume | kUpdatePanning;
}

void setVolume(Track& t, std::int32_t volume) {
    t.volume = volume;
    t.volumeDelta = 0;
    t.tremorMuted = false;
    t.updateFlags |= kUpdateVolume;
}

void raiseVolume(Track& t, std::int32_t by) {
    setVolume(t, std::min(t.volume + by, 64));
}

void lowerVolume(Track& t, std::int32_t by) {
    setVolume(t, std::max(t.volume - by, 0));
}

void shiftPanning(Track& t, std::int32_t by) {
    t.panning += by;
    t.updateFlags |= kUpdatePanning;
}

void applyVolumeColumn(Track& t, std::uint8_t v) {
    const std::int32_t x = v & 15;
    if (v >= 0x10 && v <= 0x50) {
        setVolume(t, v - 16);
        return;
    }
    switch (v >> 4) {
    case 0x6:
    case 0x8:
        lowerVolume(t, x);
        break;
    case 0x7:
    case 0x9:
        raiseVolume(t, x);
        break;
    case 0xA:
        t.vibratoSpeed = static_cast<std::uint8_t>(x);
        break;
    case 0xB:
        t.vibratoDepth = static_cast<std::uint8_t>(x);
        break;
    case 0xC:
        t.panning = x * 16;
        t.updateFlags |= kUpdatePanning;
        break;
    case 0xD:
        shiftPanning(t, -x);
        break;
    case 0xE:
        shiftPanning(t, x);
        break;
    case 0xF:
        if (x != 0) t.portaSpeed = static_cast<std::uint8_t>(x * 16);
        t.portaTarget = t.notePeriod;
        t.updateFlags &= static_cast<std::uint8_t>(~kUpdateTrigger);
        break;
    default:
        break; // 0x01..0x0F, 0x51..0x5F
    }
}

namespace {

// `quickRamp`: the frames the sounding note takes to fade out (0: the mixer's own).
void triggerVoice(Track& t, const XmSample* sample, std::int32_t quickRamp) {
    Voice* v = t.voice;
    if (v->sample) {
        // Hand the sounding note to the twin's slot so it can fade out there.
        Voice& twin = twinVoice(*v);
        twin = *v;
        twin.index = twinOf(v->index);
        v->volume = 0;
        v->volumeLeft = 0;
        v->volumeRight = 0;
        v->gainLeft = v->gainRight = 0.0f;
        v->rampFrames = quickRamp;
        t.voice = &twin;
        v = &twin;
    }
    v->sample = sample;
    const std::uint64_t loopEnd =
        static_cast<std::uint64_t>(sample->loopStart) + sample->loopLength;
    if (v->startOffset >= loopEnd) v->startOffset = 0;
    v->positionInt = static_cast<std::int32_t>(v->startOffset);
    v->positionFrac = 0;
    v->direction = VoiceDirection::Forward;
    v->startOffset = 0;
    v->levelLeft = v->levelRight = 0;
    v->rampFramesLeft = 0;
}

// The voice's volume (0..255) before it is rounded to a whole number.
float unroundedVolume(const Track& t, const XmModule* m) {
    float vol = static_cast<float>(t.volume + t.volumeDelta);
    vol *= static_cast<float>(t.volEnvVolume);
    vol *= static_cast<float>(t.fadeVolume);
    vol *= static_cast<float>(m->globalVolume);
    vol *= 7.4214767664670944e-09f; // 255 / 2^35
    return std::clamp(vol, -255.0f, 255.0f);
}

std::int32_t finalPanning(const Track& t) {
    const std::int64_t pan = t.panning;
    const std::int64_t swing = (128 - std::llabs(pan - 128)) / 32;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pan + swing * (t.panEnvPanning - 32), 0, 255));
}

constexpr std::int32_t kFiveMilliseconds = (kSampleRate + 100) / 200; // frames, rounded
constexpr std::int32_t kLongestRamp = 2048;                           // frames

// The voice's volume on each side from its panning (0 left .. 255 right), and
// with `unrounded` the gains of `volume` (0..255, not rounded) split the same way.
void splitByPanning(Voice& v, bool squareRoot, bool unrounded, float volume) {
    v.fineGains = unrounded;
    if (squareRoot) { // shares of 256, so that 255 leaves a sixteenth on the left
        const double share = static_cast<double>(v.panning) / 256.0;
        const double left = std::sqrt(1.0 - share), right = std::sqrt(share);
        v.volumeLeft = static_cast<std::int32_t>(std::lround(v.volume * left));
        v.volumeRight = static_cast<std::int32_t>(std::lround(v.volume * right));
        if (unrounded) {
            const double gain = std::max(volume, 0.0f) / 255.0;
            v.gainLeft = static_cast<float>(gain * left);
            v.gainRight = static_cast<float>(gain * right);
        }
        return;
    }
    v.volumeLeft = ((255 - v.panning) * v.volume) / 255;
    v.volumeRight = (v.panning * v.volume) / 255;
    if (unrounded) {
        const float gain = std::max(volume, 0.0f) / (255.0f * 255.0f);
        v.gainLeft = static_cast<float>(255 - v.panning) * gain;
        v.gainRight = static_cast<float>(v.panning) * gain;
    }
}

// Whether either side of the voice is heard.
bool sounding(const Voice& v) {
    if (v.fineGains) return v.gainLeft != 0.0f || v.gainRight != 0.0f;
    return v.volumeLeft != 0 || v.volumeRight != 0;
}

// The last linear period of FastTracker 2's table: twelve octaves of 768, and
// 767 more that round down into the last.
constexpr std::uint32_t kLastTablePeriod = 12 * 768 + 767;

// A linear period past the table, as FastTracker 2 plays it: the period is
// taken as 16 bits, and its octave shift, counted down from the table's end
// without a sign, wraps around 32 (a very low or a very high pitch).
double wrappedLinearFrequency(std::uint32_t period) {
    const std::uint32_t octave = (14u - (kLastTablePeriod - period) / 768u) & 31u;
    const double top = 8363.0 * std::exp2(8.0 - static_cast<double>(period % 768) / 768.0);
    return std::ldexp(top, -static_cast<int>(octave));
}

std::int64_t frequencyOf(const Track& t, const XmModule* m, bool wrapping) {
    if (m->flags & 1) {
        const std::uint32_t p = static_cast<std::uint32_t>(t.period + t.periodDelta) & 0xffffu;
        if (wrapping && p > kLastTablePeriod) {
            return static_cast<std::int64_t>(std::min(wrappedLinearFrequency(p), kMaxFrequency));
        }
        const double e = (4608.0 - t.period + t.periodDelta) / 768.0;
        const double f = 8363.0 * std::exp2(std::min(e, 64.0));
        return static_cast<std::int64_t>(std::min(f, kMaxFrequency));
    }
    const std::int64_t q = static_cast<std::int64_t>(t.period) + t.periodDelta;
    return std::min<std::int64_t>(14317056 / q, static_cast<std::int64_t>(kMaxFrequency));
}

} // namespace

void updateVoice(Track& t, const XmSample* sample, const XmModule* m, const ReplaySwitches& rules) {
    if (static_cast<std::int64_t>(t.period) + t.periodDelta == 0) {
        t.updateFlags &= static_cast<std::uint8_t>(~kUpdateFrequency);
    }
    const std::int32_t quickRamp = rules.tickLongRamps ? kFiveMilliseconds : 0;
    const bool triggers = (t.updateFlags & kUpdateTrigger) != 0;
    if (triggers) triggerVoice(t, sample, quickRamp);
    Voice* v = t.voice;
    const bool wasSounding = !triggers && sounding(*v);
    if (t.updateFlags & (kUpdateVolume | kUpdatePanning)) {
        const float volume = unroundedVolume(t, m);
        if (t.updateFlags & kUpdateVolume) v->volume = static_cast<std::int32_t>(volume);
        if (t.updateFlags & kUpdatePanning) v->panning = finalPanning(t);
        splitByPanning(*v, rules.squareRootPanning, rules.unroundedVolume, volume);
    }
    v->rampFrames = quickRamp;
    if (rules.tickLongRamps && wasSounding && sounding(*v)) {
        v->rampFrames = std::clamp(m->samplesPerTick, kFiveMilliseconds, kLongestRamp);
    }
    if (t.updateFlags & kUpdateFrequency) {
        const bool ft2 = rules.slidesStopAtPeriodEnds;
        const std::int64_t g =
            std::max<std::int64_t>(frequencyOf(t, m, ft2), ft2 ? 0 : kLowestFrequency);
        v->stepInt = static_cast<std::int32_t>(g / kSampleRate);
        v->stepFrac = static_cast<std::uint32_t>(((g % kSampleRate) << 32) / kSampleRate);
    }
    if (t.updateFlags & kUpdateRewind) {
        v->positionFrac = 0;
        v->positionInt = 0;
        v->startOffset = 0;
    }
}

} // namespace tarvo::music
