#pragma once
// Builds XM file images in memory for the tests and the fuzz seeds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    std::uint8_t reserved = 0; // 0xAD marks ADPCM data (see adpcm4)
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
    std::uint32_t sampleHeaderSize = 40; // stated; the headers are padded to it (never cut)
};

struct PatternSpec {
    std::uint16_t rows = 64;
    std::vector<XmNote> cells;        // rows x channels, row-major; empty: all zero
    std::vector<std::uint8_t> packed; // used instead of cells when not empty
    bool empty = false;               // packed size 0
    std::uint32_t headerLength = 0;   // stated; 0: the layout's own (9, or 8 before 1.04)
};

struct XmSpec {
    std::uint16_t songLength = 1, restart = 0, channels = 2;
    std::int32_t storedPatternsField = -1; // default patterns.size()
    std::uint16_t flags = 1, speed = 6, bpm = 125;
    std::vector<std::uint8_t> orders = {0};
    std::vector<PatternSpec> patterns;
    std::vector<InstrumentSpec> instruments;
    // 0x0102 and 0x0103 write the old layout: instrument and sample headers,
    // then patterns with a one-byte row count (rows - 1), then all sample data.
    std::uint16_t version = 0x0104;
    std::uint32_t headerSize = 276; // counted from offset 60; the order table is cut or padded
};

inline bool oldLayout(const XmSpec& s) {
    return s.version == 0x0102 || s.version == 0x0103;
}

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

inline void writeInstruments(Bytes& b, const std::vector<InstrumentSpec>& instruments,
                             bool withData);

inline std::vector<std::uint8_t> buildXm(const XmSpec& s) {
    Bytes b;
    const char sig[] = "Extended Module: ";
    for (int i = 0; i < 17; ++i) b.u8(static_cast<std::uint8_t>(sig[i]));
    b.zeros(20); // name
    b.u8(0x1a);  // marker
    b.zeros(20); // tracker
    b.u16(s.version);
    b.u32(s.headerSize);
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
    b.v.resize(60 + s.headerSize, 0);
    if (oldLayout(s)) writeInstruments(b, s.instruments, false);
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
        const std::size_t start = b.v.size();
        const std::uint32_t known = oldLayout(s) ? 8 : 9;
        b.u32(p.headerLength ? p.headerLength : known);
        b.u8(0);
        if (oldLayout(s)) {
            b.u8(p.rows - 1u);
        } else {
            b.u16(p.rows);
        }
        b.u16(static_cast<std::uint32_t>(data.size()));
        b.v.resize(start + std::max(known, p.headerLength), 0);
        b.append(data);
    }
    if (oldLayout(s)) {
        for (const InstrumentSpec& ins : s.instruments) {
            for (const SampleSpec& smp : ins.samples) b.append(smp.bytes);
        }
    } else {
        writeInstruments(b, s.instruments, true);
    }
    return b.v;
}

// Instrument headers with their sample headers, and (`withData`) each one's
// sample data after its headers.
inline void writeInstruments(Bytes& b, const std::vector<InstrumentSpec>& instruments,
                             bool withData) {
    for (const InstrumentSpec& ins : instruments) {
        const std::size_t start = b.v.size();
        b.u32(ins.headerSize);
        b.zeros(22);
        b.u8(0);
        const std::uint32_t count = ins.sampleCountField >= 0
                                        ? static_cast<std::uint32_t>(ins.sampleCountField)
                                        : static_cast<std::uint32_t>(ins.samples.size());
        b.u16(count);
        if (count != 0) {
            b.u32(ins.sampleHeaderSize);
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
            const std::size_t sampleStart = b.v.size();
            b.u32(smp.lengthField != UINT32_MAX ? smp.lengthField
                                                : static_cast<std::uint32_t>(smp.bytes.size()));
            b.u32(smp.loopStart);
            b.u32(smp.loopLength);
            b.u8(smp.volume);
            b.u8(static_cast<std::uint8_t>(smp.finetune));
            b.u8(smp.type);
            b.u8(smp.panning);
            b.u8(static_cast<std::uint8_t>(smp.relativeNote));
            b.u8(smp.reserved);
            b.zeros(22);
            b.v.resize(sampleStart + std::max<std::uint32_t>(40, ins.sampleHeaderSize), 0);
        }
        if (withData) {
            for (const SampleSpec& smp : ins.samples) b.append(smp.bytes);
        }
    }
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

// 4-bit ADPCM of 8-bit frames: a table of 16 deltas, then one nibble per frame
// (low nibble first) choosing the delta nearest to the step. Frames must be
// reachable: the test's own choice of frames keeps every step in the table.
inline std::vector<std::uint8_t> adpcm4(const std::vector<int>& frames,
                                        const std::vector<int>& table) {
    std::vector<std::uint8_t> out(table.begin(), table.end());
    out.resize(16, 0);
    int value = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        int best = 0;
        for (int k = 1; k < static_cast<int>(table.size()); ++k) {
            const int want = frames[i] - value;
            if (std::abs(table[static_cast<std::size_t>(k)] - want) <
                std::abs(table[static_cast<std::size_t>(best)] - want))
                best = k;
        }
        value = static_cast<std::int8_t>(value + table[static_cast<std::size_t>(best)]);
        if (i % 2 == 0) {
            out.push_back(static_cast<std::uint8_t>(best));
        } else {
            out.back() = static_cast<std::uint8_t>(out.back() | best << 4);
        }
    }
    return out;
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
