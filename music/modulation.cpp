// Envelopes and modulation: per-tick changes of a Track that need no pattern data.
#include "music/track.h"
#include "music/xm_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace tarvo::music {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Loaded envelope values are at most 64; this keeps the output there when the
// points of a damaged file make the 16.16 value run away.
std::int32_t envelopeOutput(std::int32_t value) {
    return std::clamp(value, 0, 64);
}

// Slope from point a to point b in 16.16 units per tick: the value difference times 65536, divided
// by the tick gap and truncated toward zero. Points on the same tick give 0 rather than a division
// by zero. Example: from value 0 at tick 0 to 64 at tick 16 gives 64 * 65536 / 16 = 262144, which
// is 4.0 per tick.
std::int32_t envelopeSlope(const XmEnvelopePoint& a, const XmEnvelopePoint& b) {
    if (b.tick == a.tick) return 0;
    return ((b.value - a.value) * 65536) / (b.tick - a.tick);
}

// The sum is taken in unsigned arithmetic, so an overflowing total wraps modulo 2^32 instead of
// being signed overflow; envelopeOutput later clamps whatever comes out.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// C++ division truncates toward zero, so a nonzero remainder with operands of opposite sign lowers
// the quotient by one. Example: floorDiv(-3, 2) gives -2, where -3 / 2 gives -1.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) {
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// |sin| of a wave position (64 to the period) on a scale of 256, or, with
// `fromTable`, from a table of 255 sin rounded down, made once.
std::int32_t sineAmplitude(std::int32_t p, bool fromTable) {
    if (fromTable) {
        static const std::array<std::uint8_t, 32> kHalfWave = [] {
            std::array<std::uint8_t, 32> w{};
            for (std::size_t i = 0; i < w.size(); ++i) {
                w[i] = static_cast<std::uint8_t>(255 * std::sin(static_cast<double>(i) * kPi / 32));
            }
            return w;
        }();
        // |sin| repeats every 32 of the 64 positions, so p & 31 folds a position onto the half
        // wave; negative positions fold the same way through two's complement.
        return kHalfWave[static_cast<std::size_t>(p & 31)];
    }
    // The cast truncates the scaled |sin|. Example: p = 16 is a quarter period and gives 256.
    return static_cast<std::int32_t>(std::fabs(std::sin(p * 2 * 3.141592 / 64)) * 256);
}

// The position and speed are added as a byte and read back as signed, and anything above 31 moves
// down by 64, keeping the result in -32..31. Example: position 30 with speed 4 gives 34, which
// becomes -30.
std::int8_t advanceWavePosition(std::int8_t pos, std::uint8_t speed) {
    std::int32_t p = static_cast<std::int8_t>(static_cast<std::uint8_t>(pos + speed));
    if (p > 31) p -= 64;
    return static_cast<std::int8_t>(p);
}

} // namespace

void stepEnvelope(Track& t, const XmEnvelope& env, EnvelopeState st, std::uint8_t updateBit) {
    std::int32_t i = st.point;
    const std::int32_t n = env.pointCount;
    // An index outside the points skips the segment logic: the value is re-output and the tick
    // still advances.
    if (i >= 0 && i < n) {
        if (st.tick != env.points[i].tick) {
            st.value = wrapAdd(st.value, st.step);
        } else {
            // A loop start beyond the points would send the index past them.
            if ((env.flags & kEnvelopeLoop) && i == env.loopEnd && env.loopStart < n) {
                i = env.loopStart;
                st.tick = env.points[i].tick;
            }
            // The last point ends the envelope, which then holds that point's value as its output.
            if (i == n - 1) {
                st.output = envelopeOutput(env.points[i].value);
                st.done = true;
                st.point = i;
                t.updateFlags |= updateBit;
                return;
            }
            // A sustain point returns before the tick advances, so each later call lands here
            // again until keyOff is set.
            if ((env.flags & kEnvelopeSustain) && i == env.sustain && !t.keyOff) {
                st.output = envelopeOutput(env.points[i].value);
                st.point = i;
                t.updateFlags |= updateBit;
                return;
            }
            // This is reached only when i < n - 1, so i + 1 is a valid point. The value restarts
            // exactly at point i, which discards any rounding carried over from the previous
            // segment.
            st.step = envelopeSlope(env.points[i], env.points[i + 1]);
            st.value = env.points[i].value * 65536;
            ++i;
        }
    }
    st.point = i;
    st.output = envelopeOutput(st.value >> 16);
    ++st.tick;
    t.updateFlags |= updateBit;
}

// After key off, each call lowers fadeVolume by the instrument's fadeout, never below 0, whether
// or not an envelope runs.
void advanceEnvelopes(Track& t, const XmInstrument& ins, bool cutReleased) {
    if (ins.volumeEnvelope.flags & kEnvelopeOn) {
        if (!t.volEnvDone) {
            stepEnvelope(t, ins.volumeEnvelope,
                         {t.volEnvTick, t.volEnvPoint, t.volEnvValue, t.volEnvVolume, t.volEnvStep,
                          t.volEnvDone},
                         kUpdateVolume);
        }
    } else if (cutReleased && t.keyOff) {
        t.volEnvVolume = 0; // a released note without a volume envelope is cut
    }
    if ((ins.panningEnvelope.flags & kEnvelopeOn) && !t.panEnvDone) {
        stepEnvelope(t, ins.panningEnvelope,
                     {t.panEnvTick, t.panEnvPoint, t.panEnvValue, t.panEnvPanning, t.panEnvStep,
                      t.panEnvDone},
                     kUpdatePanning);
    }
    if (t.keyOff) {
        t.fadeVolume = std::max(t.fadeVolume - ins.fadeout, 0);
        t.updateFlags |= kUpdateVolume;
    }
}

// The value at tick x is interpolated in 16.16. Example: points (0, 0) and (16, 64) with x = 8
// give j = 0, a step of 262144, a value of 8 * 262144 = 2097152 and a volume of 32.
void setEnvelopePosition(Track& t, const XmInstrument& ins, std::int32_t x, bool movesOn) {
    const std::int32_t n = ins.volumeEnvelope.pointCount;
    const XmEnvelopePoint* pts = ins.volumeEnvelope.points;
    if (n < 2) return;
    // The segment holding tick x; with movesOn, a point's own tick starts the
    // segment after it.
    const auto inSegmentBefore = [&](std::int32_t end) {
        return movesOn ? x < pts[end].tick : x <= pts[end].tick;
    };
    std::int32_t j = -1;
    if (inSegmentBefore(1)) {
        j = 0;
    } else {
        for (std::int32_t k = 1; k <= n - 2; ++k) {
            if (inSegmentBefore(k + 1)) {
                j = k;
                break;
            }
        }
    }
    // No segment holds x, so x lies at or past the last point: the envelope jumps there and
    // finishes.
    if (j < 0) {
        t.volEnvPoint = n - 1;
        t.volEnvVolume = envelopeOutput(pts[n - 1].value);
        t.volEnvDone = true;
        return;
    }
    t.volEnvDone = false;
    // With movesOn, tick x counts as already played, so the next step plays x + 1.
    t.volEnvTick = movesOn ? x + 1 : x; // the tick the next step plays
    t.volEnvStep = envelopeSlope(pts[j], pts[j + 1]);
    t.volEnvValue = pts[j].value * 65536 + (x - pts[j].tick) * t.volEnvStep;
    t.volEnvPoint = j + 1;
    t.volEnvVolume = envelopeOutput(t.volEnvValue >> 16);
}

// Bits 0-1 of waveControl pick the wave: 0 is sine, 1 is a ramp taken from p * 8 as a byte, and
// anything else is a square at 255. The position's sign picks the direction of the delta.
void applyVibrato(Track& t, bool sineTable) {
    const std::int32_t p = t.vibratoPos;
    std::int32_t a;
    switch (t.waveControl & 3) {
    case 0:
        a = sineAmplitude(p, sineTable);
        break;
    case 1:
        a = static_cast<std::uint8_t>(p * 8);
        // For negative p the byte wraps. Example: p = -1 gives 248, so a = 7.
        if (p < 0) a = 255 - a;
        break;
    default:
        a = 255;
        break;
    }
    // The delta is rounded down to a multiple of 4. Example: a = 255 and depth 8 give 63, which
    // becomes 60.
    const std::int32_t d = ((a * t.vibratoDepth) / 32) & ~3;
    t.periodDelta = p >= 0 ? -d : d;
    t.updateFlags |= kUpdateFrequency;
}

void advanceVibrato(Track& t) {
    t.vibratoPos = advanceWavePosition(t.vibratoPos, t.vibratoSpeed);
}

// The delta is clipped so that volume plus delta stays within 0..64. Example: volume 60 with a
// delta of 10 gives a delta of 4.
void applyTremolo(Track& t, bool rampFollowsVibrato, bool sineTable) {
    const std::int32_t p = t.tremoloPos;
    std::int32_t a;
    switch ((t.waveControl >> 4) & 3) {
    case 1:
        a = (p & 31) * 8;
        // With rampFollowsVibrato, the ramp's direction follows the sign of the vibrato position
        // instead of the tremolo's own.
        if ((rampFollowsVibrato ? t.vibratoPos : p) < 0) a = 255 - a;
        break;
    case 2:
        a = 255;
        break;
    case 3:
        a = rampFollowsVibrato ? 255 : sineAmplitude(p, sineTable);
        break;
    default:
        a = sineAmplitude(p, sineTable);
        break;
    }
    std::int32_t delta = (a * t.tremoloDepth) / 64;
    if (p >= 0) {
        if (t.volume + delta > 64) delta = 64 - t.volume;
    } else {
        if (t.volume - delta < 0) delta = t.volume;
        delta = -delta;
    }
    t.volumeDelta = delta;
    t.tremoloPos = advanceWavePosition(t.tremoloPos, t.tremoloSpeed);
    t.updateFlags |= kUpdateVolume;
}

// The result is added to periodDelta rather than replacing it, so it stacks on whatever the
// vibrato set.
void applyAutoVibrato(Track& t, const XmInstrument& ins, bool sineTable) {
    const std::int32_t p = t.autoVibPos;
    std::int32_t a = 0;
    switch (ins.vibratoType) {
    case 0:
        if (sineTable) {
            static const std::array<std::int8_t, 256> kWave = [] {
                std::array<std::int8_t, 256> w{};
                for (std::size_t i = 0; i < w.size(); ++i) {
                    w[i] = static_cast<std::int8_t>(
                        std::lround(64 * std::sin(static_cast<double>(i) * kPi / 128)));
                }
                return w;
            }();
            a = kWave[static_cast<std::size_t>(p & 255)];
        } else {
            a = static_cast<std::int32_t>(std::sin(p * 2 * 3.141592025756836 / 256) * 64);
        }
        break;
    case 1:
        a = p < 128 ? 64 : -64;
        break;
    case 2:
        // This is a falling ramp. Example: p = 0 gives 0, p = 64 gives floorDiv(-64, 2) = -32, and
        // p = 128 jumps to 64.
        a = floorDiv(128 - ((p + 128) % 256), 2);
        break;
    case 3:
        // This is a rising ramp. Example: p = 0 gives 0 and p = 64 gives 32.
        a = floorDiv(128 - ((384 - p) % 256), 2);
        break;
    default:
        break; // the format defines 0..3 only
    }
    std::int32_t b = a * ins.vibratoDepth;
    // While the sweep counter is below vibratoSweep, the depth fades in. Example: a = 64, depth
    // 10, sweep 4 and counter 1 give 640 * 1 / 4 = 160, and floorDiv(160, 64) = 2.
    if (ins.vibratoSweep != 0) b = (b * t.autoVibSweep) / ins.vibratoSweep;
    t.periodDelta += floorDiv(b, 64);
    // The counter stops at vibratoSweep, after which full depth applies.
    t.autoVibSweep = std::min<std::int32_t>(t.autoVibSweep + 1, ins.vibratoSweep);
    t.autoVibPos += ins.vibratoRate;
    if (t.autoVibPos > 255) t.autoVibPos -= 256;
    t.updateFlags |= kUpdateFrequency;
}

// The period moves toward the target by 4 * portaSpeed per call and stops at the target. The sum
// is taken in 64 bits so it cannot overflow before it is clamped.
void applyTonePortamento(Track& t) {
    const std::int32_t speed = 4 * t.portaSpeed;
    if (t.period < t.portaTarget) {
        t.period = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(t.period) + speed, t.portaTarget));
    } else if (t.period > t.portaTarget) {
        t.period = static_cast<std::int32_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(t.period) - speed, t.portaTarget));
    }
    t.updateFlags |= kUpdateFrequency;
}

void applyTremor(Track& t) {
    // Once the counter reaches the on-ticks, the volume is muted for the off phase; the counter
    // restarts after on plus off ticks.
    if (t.tremorCounter >= t.tremorOnTicks) t.volumeDelta = -t.volume;
    ++t.tremorCounter;
    if (t.tremorCounter >= t.tremorOnTicks + t.tremorOffTicks) t.tremorCounter = 0;
    t.updateFlags |= kUpdateVolume;
}

void countTremor(Track& t) {
    // Bit 7 holds the phase (set for on) and the low 7 bits hold the ticks left. Example: 0x80
    // (on, 0 left) drops below zero, so the phase flips to off and the counter reloads with
    // tremorOffTicks - 1.
    std::uint8_t on = t.tremorCounter & 0x80;
    std::int32_t left = (t.tremorCounter & 0x7f) - 1;
    if (left < 0) {
        on ^= 0x80;
        left = (on ? t.tremorOnTicks : t.tremorOffTicks) - 1;
    }
    t.tremorCounter = static_cast<std::uint8_t>(on | (left & 0x7f));
    t.tremorMuted = !on;
    t.volumeDelta = on ? 0 : -t.volume;
    t.updateFlags |= kUpdateVolume;
}

void releaseKey(Track& t, const XmInstrument& ins) {
    t.keyOff = true;
    // Without a volume envelope, releasing a key silences the note at once.
    if (!(ins.volumeEnvelope.flags & kEnvelopeOn)) setVolume(t, 0);
}

// A nonzero high nibble raises the value up to limit and takes precedence; otherwise the low
// nibble lowers it, never below 0. Example: parameter 0x21 on 63 with limit 64 gives 64.
std::int32_t slideByNibbles(std::int32_t value, std::uint8_t parameter, std::int32_t limit) {
    const std::int32_t hi = parameter >> 4, lo = parameter & 15;
    if (hi != 0) return std::min(value + hi, limit);
    if (lo != 0) return std::max(value - lo, 0);
    return value;
}

} // namespace tarvo::music
