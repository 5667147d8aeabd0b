#pragma once
// Builds XM file images in memory for the tests and the fuzz seeds, through the tools'
// XM writer (tools/writers); songs are given with the song model's note numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "music/xm_module.h"
#include "tools/writers/writers.h"

namespace tarvo::music::test {

// Samples, envelopes and instruments are the writer's own records.
using SampleDesc = writers::XmSample;
using EnvelopeDesc = writers::XmEnvelope;
using InstrumentDesc = writers::XmInstrument;

struct PatternDesc {
    std::uint16_t rows = 64;
    std::vector<XmNote> cells;        // rows x channels, row-major; empty: all zero
    std::vector<std::uint8_t> packed; // used instead of cells when not empty
    bool empty = false;               // packed size 0
    std::uint32_t headerLength = 0;   // stated; 0: the layout's own (9, or 8 before 1.04)
};

struct XmSongDesc {
    std::uint16_t songLength = 1, restart = 0, channels = 2;
    std::int32_t storedPatternsField = -1; // default patterns.size()
    std::uint16_t flags = 1, speed = 6, bpm = 125;
    std::vector<std::uint8_t> orders = {0};
    std::vector<PatternDesc> patterns;
    std::vector<InstrumentDesc> instruments;
    // 0x0102 and 0x0103 write the old layout: instrument and sample headers,
    // then patterns with a one-byte row count (rows - 1), then all sample data.
    std::uint16_t version = 0x0104;
    std::uint32_t headerSize = 276; // counted from offset 60; the order table is cut or padded
    std::string tracker = {};       // the tracker field, which some players read
};

inline std::vector<std::uint8_t> delta8(const std::vector<int>& frames) {
    return writers::xmDelta8(frames);
}
inline std::vector<std::uint8_t> delta16(const std::vector<int>& frames) {
    return writers::xmDelta16(frames);
}
// 4-bit ADPCM data for a sample whose reserved byte is 0xAD.
inline std::vector<std::uint8_t> adpcm4(const std::vector<int>& frames,
                                        const std::vector<int>& table) {
    return writers::xmAdpcm4(frames, table);
}

// The file image, written by the tools' XM writer; the song model's key-off (255) is
// stored as note 97.
inline std::vector<std::uint8_t> buildXm(const XmSongDesc& s) {
    writers::XmModule m{.tracker = s.tracker,
                        .version = s.version,
                        .headerSize = s.headerSize,
                        .songLengthField = s.songLength,
                        .restart = s.restart,
                        .channels = s.channels,
                        .patternCountField = s.storedPatternsField,
                        .flags = s.flags,
                        .speed = s.speed,
                        .bpm = s.bpm,
                        .orders = s.orders,
                        .instruments = s.instruments};
    for (const PatternDesc& p : s.patterns) {
        writers::XmPattern& out = m.patterns.emplace_back();
        out.rows = p.rows;
        out.packed = p.packed;
        out.empty = p.empty;
        out.headerLength = p.headerLength;
        for (const XmNote& c : p.cells)
            out.cells.push_back({static_cast<std::uint8_t>(c.note == 255 ? 97 : c.note),
                                 c.instrument, c.volumeColumn, c.effect, c.effectParam});
    }
    return writers::writeXm(m);
}

// One instrument with one 8-bit sample mapped to every note.
inline InstrumentDesc simpleInstrument(std::vector<int> frames, std::uint8_t type = 0,
                                       std::uint32_t loopStart = 0, std::uint32_t loopLength = 0) {
    InstrumentDesc ins;
    SampleDesc smp;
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
