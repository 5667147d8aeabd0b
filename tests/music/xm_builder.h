#pragma once
// Builds XM file images in memory for the tests and the fuzz seeds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "music/xm_module.h"

namespace tarvo::music::test {

struct SampleSpec {
    std::vector<std::uint8_t> bytes;             // the data as stored in the file (delta-coded)
    std::uint32_t lengthField = UINT32_MAX;      // byte length written; default bytes.size()
    std::uint32_t loopStart = 0, loopLength = 0; // bytes, as in the file
    std::uint8_t type = 0;                       // bit 0 forward, bit 1 ping-pong, bit 4 16-bit
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
};

struct EnvelopeSpec {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;
    std::uint8_t pointCountField = 255; // default points.size()
    std::uint8_t flags = 0, sustain = 0, loopStart = 0, loopEnd = 0;
};

struct InstrumentSpec {
    std::vector<SampleSpec> samples;
    std::int32_t sampleCountField = -1; // default samples.size()
    std::uint8_t sampleMap[96] = {};
    EnvelopeSpec volume, panning;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::uint16_t fadeout = 0;
    std::uint32_t headerSize = 263;
};

struct PatternSpec {
    std::uint16_t rows = 64;
    std::vector<XmNote> cells;        // rows x channels, row-major; empty: all zero
    std::vector<std::uint8_t> packed; // used instead of cells when not empty
    bool empty = false;               // packed size 0
};

struct XmSpec {
    std::uint16_t songLength = 1, restart = 0, channels = 2;
    std::int32_t storedPatternsField = -1; // default patterns.size()
    std::uint16_t flags = 1, speed = 6, bpm = 125;
    std::vector<std::uint8_t> orders = {0};
    std::vector<PatternSpec> patterns;
    std::vector<InstrumentSpec> instruments;
};

class Bytes {
  public:
    std::vector<std::uint8_t> v;
    void u8(std::uint32_t x) { v.push_back(static_cast<std::uint8_t>(x)); }
    void u16(std::uint32_t x) { u8(x), u8(x >> 8); }
    void u32(std::uint32_t x) { u16(x), u16(x >> 16); }
    void zeros(std::size_t n) { v.insert(v.end(), n, 0); }
    void append(const std::vector<std::uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); }
};

// Delta-codes 8-bit signed frames.
inline std::vector<std::uint8_t> delta8(const std::vector<int>& frames) {
    std::vector<std::uint8_t> out;
    int prev = 0;
    for (int f : frames) {
        out.push_back(static_cast<std::uint8_t>(f - prev));
        prev = f;
    }
    return out;
}

// Delta-codes 16-bit signed frames, little-endian.
inline std::vector<std::uint8_t> delta16(const std::vector<int>& frames) {
    std::vector<std::uint8_t> out;
    int prev = 0;
    for (int f : frames) {
        auto d = static_cast<std::uint16_t>(f - prev);
        out.push_back(static_cast<std::uint8_t>(d));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
        prev = f;
    }
    return out;
}

inline std::vector<std::uint8_t> packCells(const std::vector<XmNote>& cells) {
    std::vector<std::uint8_t> out;
    for (const XmNote& c : cells) {
        std::uint8_t mask = 0x80;
        if (c.note) mask |= 1;
        if (c.instrument) mask |= 2;
        if (c.volumeColumn) mask |= 4;
        if (c.effect) mask |= 8;
        if (c.effectParam) mask |= 16;
        out.push_back(mask);
        if (c.note) out.push_back(c.note == 255 ? 97 : c.note);
        if (c.instrument) out.push_back(c.instrument);
        if (c.volumeColumn) out.push_back(c.volumeColumn);
        if (c.effect) out.push_back(c.effect);
        if (c.effectParam) out.push_back(c.effectParam);
    }
    return out;
}

inline void writeEnvelope(Bytes& b, const EnvelopeSpec& e) {
    for (int i = 0; i < 12; ++i) {
        if (i < static_cast<int>(e.points.size())) {
            b.u16(e.points[i].first);
            b.u16(e.points[i].second);
        } else {
            b.u32(0);
        }
    }
}

inline std::vector<std::uint8_t> buildXm(const XmSpec& s) {
    Bytes b;
    const char sig[] = "Extended Module: ";
    for (int i = 0; i < 17; ++i) b.u8(static_cast<std::uint8_t>(sig[i]));
    b.zeros(20);   // name
    b.u8(0x1a);    // marker
    b.zeros(20);   // tracker
    b.u16(0x0104); // version
    b.u32(276);    // header size
    b.u16(s.songLength);
    b.u16(s.restart);
    b.u16(s.channels);
    b.u16(s.storedPatternsField >= 0 ? static_cast<std::uint32_t>(s.storedPatternsField)
                                     : static_cast<std::uint32_t>(s.patterns.size()));
    b.u16(static_cast<std::uint32_t>(s.instruments.size()));
    b.u16(s.flags);
    b.u16(s.speed);
    b.u16(s.bpm);
    for (int i = 0; i < 256; ++i) b.u8(i < static_cast<int>(s.orders.size()) ? s.orders[i] : 0);
    for (const PatternSpec& p : s.patterns) {
        std::vector<std::uint8_t> data;
        if (!p.empty) {
            if (!p.packed.empty()) {
                data = p.packed;
            } else {
                std::vector<XmNote> cells = p.cells;
                cells.resize(static_cast<std::size_t>(p.rows) * s.channels);
                data = packCells(cells);
            }
        }
        b.u32(9);
        b.u8(0);
        b.u16(p.rows);
        b.u16(static_cast<std::uint32_t>(data.size()));
        b.append(data);
    }
    for (const InstrumentSpec& ins : s.instruments) {
        const std::size_t start = b.v.size();
        b.u32(ins.headerSize);
        b.zeros(22);
        b.u8(0);
        const std::uint32_t count = ins.sampleCountField >= 0
                                        ? static_cast<std::uint32_t>(ins.sampleCountField)
                                        : static_cast<std::uint32_t>(ins.samples.size());
        b.u16(count);
        if (count != 0) {
            b.u32(40);
            for (std::uint8_t m : ins.sampleMap) b.u8(m);
            writeEnvelope(b, ins.volume);
            writeEnvelope(b, ins.panning);
            auto countOf = [](const EnvelopeSpec& e) {
                return e.pointCountField != 255 ? e.pointCountField
                                                : static_cast<std::uint8_t>(e.points.size());
            };
            b.u8(countOf(ins.volume));
            b.u8(countOf(ins.panning));
            b.u8(ins.volume.sustain);
            b.u8(ins.volume.loopStart);
            b.u8(ins.volume.loopEnd);
            b.u8(ins.panning.sustain);
            b.u8(ins.panning.loopStart);
            b.u8(ins.panning.loopEnd);
            b.u8(ins.volume.flags);
            b.u8(ins.panning.flags);
            b.u8(ins.vibratoType);
            b.u8(ins.vibratoSweep);
            b.u8(ins.vibratoDepth);
            b.u8(ins.vibratoRate);
            b.u16(ins.fadeout);
        }
        // Pad (or cut) the instrument header to its declared size.
        b.v.resize(start + ins.headerSize, 0);
        for (const SampleSpec& smp : ins.samples) {
            b.u32(smp.lengthField != UINT32_MAX ? smp.lengthField
                                                : static_cast<std::uint32_t>(smp.bytes.size()));
            b.u32(smp.loopStart);
            b.u32(smp.loopLength);
            b.u8(smp.volume);
            b.u8(static_cast<std::uint8_t>(smp.finetune));
            b.u8(smp.type);
            b.u8(smp.panning);
            b.u8(static_cast<std::uint8_t>(smp.relativeNote));
            b.zeros(23);
        }
        for (const SampleSpec& smp : ins.samples) b.append(smp.bytes);
    }
    return b.v;
}

// One instrument with one 8-bit sample mapped to every note.
inline InstrumentSpec simpleInstrument(std::vector<int> frames, std::uint8_t type = 0,
                                       std::uint32_t loopStart = 0, std::uint32_t loopLength = 0) {
    InstrumentSpec ins;
    SampleSpec smp;
    smp.bytes = delta8(frames);
    smp.type = type;
    smp.loopStart = loopStart;
    smp.loopLength = loopLength;
    ins.samples.push_back(smp);
    return ins;
}

// A square wave of `n` frames at amplitude `a`.
inline std::vector<int> square(int n, int a = 100) {
    std::vector<int> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = (i / 8) % 2 ? -a : a;
    return f;
}

inline XmNote cell(std::uint8_t note, std::uint8_t instrument = 0, std::uint8_t volume = 0,
                   std::uint8_t effect = 0, std::uint8_t param = 0) {
    return XmNote{note, instrument, volume, effect, param};
}

} // namespace tarvo::music::test
