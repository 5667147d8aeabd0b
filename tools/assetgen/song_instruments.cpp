// The five instruments of the song, synthesised as 8-bit samples.
// Tonal samples hold whole cycles so their loops are seamless; pitch is set with the
// relative note so that note C-4 sounds middle C (8363 Hz x 2^(rel/12) / period).
#include "tools/assetgen/song.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarvo::assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Full-scale peak of every sample; loudness is set by the score's volumes.
constexpr double kPeak = 120.0;

std::vector<int> quantise(const std::vector<double>& wave) {
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<int> out(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<int>(std::lround(wave[i] / peak * kPeak));
    return out;
}

// The wave as an 8-bit sample, forward-looped over `loopLength` frames from `loopStart`
// when `loopLength` is not 0.
XmSampleDesc sample(const char* name, const std::vector<double>& wave, std::int8_t relativeNote,
                    std::uint32_t loopStart = 0, std::uint32_t loopLength = 0) {
    XmSampleDesc s;
    s.name = name;
    s.bytes = writers::xmDelta8(quantise(wave));
    if (loopLength != 0) {
        s.loopStart = loopStart;
        s.loopLength = loopLength;
        s.type = 1;
    }
    s.relativeNote = relativeNote;
    return s;
}

// A volume envelope with a sustain point; it is on with two points or more.
XmEnvelopeDesc envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points,
                        std::uint8_t sustain) {
    XmEnvelopeDesc e;
    e.points = std::move(points);
    e.sustain = sustain;
    e.flags = e.points.size() >= 2 ? 3 : 0;
    return e;
}

// Band-limited sawtooth-like cycle: harmonics 1..count, amplitude 1/k^tilt.
double harmonicSum(double phase, int count, double tilt) {
    double v = 0;
    for (int k = 1; k <= count; ++k) v += std::sin(2 * kPi * k * phase) / std::pow(k, tilt);
    return v;
}

// Band-limited pulse of the given duty cycle (0..1).
double pulse(double phase, double duty, int count) {
    double v = 0;
    for (int k = 1; k <= count; ++k)
        v += std::sin(kPi * k * duty) / k * std::cos(2 * kPi * k * (phase - duty / 2));
    return v;
}

// Deterministic noise (xorshift32) in -1..1.
struct Noise {
    std::uint32_t state = 0x7A2B0C11u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Bass: 8 cycles of 128 frames, bright at the attack and mellow in the looped last cycle.
XmInstrumentDesc bass() {
    constexpr int period = 128, cycles = 8;
    std::vector<double> w(period * cycles);
    for (int i = 0; i < period * cycles; ++i) {
        double phase = static_cast<double>(i % period) / period;
        double age = std::min(1.0, static_cast<double>(i) / (period * (cycles - 1)));
        int harmonics = 28 - static_cast<int>(age * 18); // 28 fading to 10
        double square = pulse(phase, 0.5, harmonics);
        w[i] = harmonicSum(phase, harmonics, 1.0) * 0.8 + square * 0.35;
    }
    XmInstrumentDesc ins;
    ins.name = "tarvo bass";
    ins.volume = envelope({{0, 64}, {6, 54}, {30, 46}, {36, 0}}, 2);
    ins.fadeout = 0x0800;
    ins.samples = {sample("saw bass", w, 24, period * (cycles - 1), period)};
    return ins;
}

// Pad: three saws of 127, 128 and 129 cycles in a 4096-frame loop: a slow chorus.
XmInstrumentDesc pad() {
    constexpr int length = 4096;
    std::vector<double> w(length);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / length;
        w[i] = harmonicSum(t * 128, 12, 1.3) + 0.7 * harmonicSum(t * 127, 12, 1.3) +
               0.7 * harmonicSum(t * 129, 12, 1.3);
    }
    XmInstrumentDesc ins;
    ins.name = "tarvo pad";
    ins.volume = envelope({{0, 8}, {3, 64}, {14, 44}, {46, 0}}, 2);
    ins.fadeout = 0x0200;
    ins.samples = {sample("chorus saw", w, 0, 0, length)}; // 32-frame cycles
    return ins;
}

// Lead: a 64-frame pulse, 4 attack cycles then a 16-cycle loop whose width breathes.
XmInstrumentDesc lead() {
    constexpr int period = 64, attack = 4, loopCycles = 16;
    std::vector<double> w(period * (attack + loopCycles));
    for (int i = 0; i < static_cast<int>(w.size()); ++i) {
        double phase = static_cast<double>(i % period) / period;
        int cycle = i / period;
        double duty = 0.25;
        if (cycle >= attack) {
            double lfo = static_cast<double>(i - attack * period) / (period * loopCycles);
            duty = 0.34 - 0.09 * std::cos(2 * kPi * lfo);
        }
        w[i] = pulse(phase, duty, 24) + 0.25 * harmonicSum(phase, 24, 1.0);
    }
    XmInstrumentDesc ins;
    ins.name = "tarvo lead";
    ins.volume = envelope({{0, 64}, {10, 50}, {18, 0}}, 1);
    ins.fadeout = 0x0400;
    ins.vibratoType = 0; // sine
    ins.vibratoSweep = 24;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    ins.samples = {sample("pwm lead", w, 12, period * attack, period * loopCycles)};
    return ins;
}

// Drums are rendered at 16726 Hz; relative note 12 plays them at that rate on C-4.
constexpr double kDrumRate = 16726.0;

XmInstrumentDesc kick() {
    constexpr int length = 3600;
    std::vector<double> w(length);
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / kDrumRate;
        double freq = 46 + 140 * std::exp(-t / 0.028);
        phase += freq / kDrumRate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.11);
        double click = std::exp(-t / 0.002) * 0.5;
        double tail = std::min(1.0, (length - i) / 400.0); // end at silence
        w[i] = (body + click) * tail;
    }
    XmInstrumentDesc ins;
    ins.name = "tarvo kick";
    ins.samples = {sample("kick", w, 12)};
    return ins;
}

XmInstrumentDesc snare() {
    constexpr int length = 3000;
    std::vector<double> w(length);
    Noise noise;
    double previous = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / kDrumRate;
        double n = noise.next();
        double bright = n - 0.6 * previous; // tilt the noise towards the highs
        previous = n;
        double tone = std::sin(2 * kPi * 188 * t) * std::exp(-t / 0.035);
        double tail = std::min(1.0, (length - i) / 300.0);
        w[i] = (bright * 0.75 * std::exp(-t / 0.055) + tone * 0.6) * tail;
    }
    XmInstrumentDesc ins;
    ins.name = "tarvo snare";
    ins.samples = {sample("snare / hat", w, 12)};
    return ins;
}

} // namespace

std::vector<XmInstrumentDesc> makeSongInstruments() {
    return {bass(), pad(), lead(), kick(), snare()};
}

} // namespace tarvo::assetgen
