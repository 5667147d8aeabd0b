/*
 * Builds XM module files in memory from descriptions whose count and size fields can each be
 * overridden. writeXm writes the 60-byte preamble and the song header, then pads or cuts that
 * header to its stated size. It then picks the layout by version. Version 0x0104 writes the
 * patterns, then each instrument followed by its sample data. Versions 0x0102 and 0x0103 write all
 * instrument headers, then the patterns, then all sample data. Pattern cells are packed by
 * xmPackCells, and xmDelta8, xmDelta16 and xmAdpcm4 prepare sample bytes for callers.
 */
#include "tools/writers/writers.h"

#include <algorithm>
#include <cstdlib>

namespace tarvo::writers {
namespace {

constexpr std::size_t kModuleHeaderStart = 60; // where the stated header size counts from
constexpr std::uint32_t kSampleHeaderFields = 40;

// 1.02 and 1.03 keep all headers ahead of the patterns and all sample data last.
bool oldLayout(const XmSongDesc& m) {
    return m.version == 0x0102 || m.version == 0x0103;
}

void writeEnvelope(ByteWriter& out, const XmEnvelopeDesc& e) {
    // Always 12 points of (tick, value), 48 bytes: missing points are zero and points past 12 are
    // dropped, while the point count is written separately.
    for (std::size_t i = 0; i < 12; ++i) {
        out.u16(i < e.points.size() ? e.points[i].first : 0);
        out.u16(i < e.points.size() ? e.points[i].second : 0);
    }
}

std::uint8_t pointCount(const XmEnvelopeDesc& e) {
    // 255 means the count follows points.size(), so a count of exactly 255 cannot be forced.
    return e.pointCountField != 255 ? e.pointCountField
                                    : static_cast<std::uint8_t>(e.points.size());
}

void writePattern(ByteWriter& out, const XmPatternDesc& p, std::uint16_t channels, bool old) {
    std::vector<std::uint8_t> data;
    // The empty flag wins over packed and cells, and prebuilt packed bytes win over cells.
    if (!p.empty && !p.packed.empty()) {
        data = p.packed;
    } else if (!p.empty) {
        std::vector<XmCell> cells = p.cells;
        // Padding with default cells makes each missing cell pack as 0x80; cells beyond rows ×
        // channels are cut off.
        cells.resize(static_cast<std::size_t>(p.rows) * channels);
        data = xmPackCells(cells);
    }
    const std::size_t start = out.size();
    // The layout's own header is length 4, packing 1, rows 2 (1 in the old layout) and packed size
    // 2, giving 9 or 8 bytes.
    const std::uint32_t fields = old ? 8 : 9;
    out.u32(p.headerLength != 0 ? p.headerLength : fields);
    out.u8(0); // packing type
    if (old) {
        // The old layout stores rows - 1 in one byte: 64 rows is stored as 63.
        out.u8(p.rows - 1u);
    } else {
        out.u16(p.rows);
    }
    out.u16(static_cast<unsigned>(data.size()));
    // A larger stated header length gets zero padding, while a smaller one still keeps every
    // field.
    out.bytes.resize(start + std::max(fields, p.headerLength), 0);
    out.raw(data);
}

// The instrument header and its sample headers; `withData`: the samples' data after them.
void writeInstrument(ByteWriter& out, const XmInstrumentDesc& ins, bool withData, char pad) {
    const std::size_t start = out.size();
    out.u32(ins.headerSize);
    out.fixed(ins.name, 22, pad);
    out.u8(0); // instrument type
    const std::uint32_t count = ins.sampleCountField >= 0
                                    ? static_cast<std::uint32_t>(ins.sampleCountField)
                                    : static_cast<std::uint32_t>(ins.samples.size());
    out.u16(count);
    // With a zero count the header stops after the count, at 29 bytes, before padding.
    if (count != 0) {
        out.u32(ins.sampleHeaderSize);
        for (std::uint8_t m : ins.sampleMap) out.u8(m);
        writeEnvelope(out, ins.volume);
        writeEnvelope(out, ins.panning);
        out.u8(pointCount(ins.volume));
        out.u8(pointCount(ins.panning));
        out.u8(ins.volume.sustain);
        out.u8(ins.volume.loopStart);
        out.u8(ins.volume.loopEnd);
        out.u8(ins.panning.sustain);
        out.u8(ins.panning.loopStart);
        out.u8(ins.panning.loopEnd);
        out.u8(ins.volume.flags);
        out.u8(ins.panning.flags);
        out.u8(ins.vibratoType);
        out.u8(ins.vibratoSweep);
        out.u8(ins.vibratoDepth);
        out.u8(ins.vibratoRate);
        out.u16(ins.fadeout);
    }
    // Pad (or cut) the header to its declared size; the rest is reserved.
    out.bytes.resize(start + ins.headerSize, 0);
    for (const XmSampleDesc& s : ins.samples) {
        const std::size_t sampleStart = out.size();
        out.u32(s.lengthField != UINT32_MAX ? s.lengthField
                                            : static_cast<std::uint32_t>(s.bytes.size()));
        out.u32(s.loopStart);
        out.u32(s.loopLength);
        out.u8(s.volume);
        out.u8(static_cast<std::uint8_t>(s.finetune));
        out.u8(s.type);
        out.u8(s.panning);
        out.u8(static_cast<std::uint8_t>(s.relativeNote));
        out.u8(s.reserved);
        out.fixed(s.name, 22, pad);
        // The 40 bytes of fields are three 4-byte values, six single bytes and a 22-byte name;
        // larger stated sizes are zero-padded.
        out.bytes.resize(sampleStart + std::max(kSampleHeaderFields, ins.sampleHeaderSize), 0);
    }
    // In the old layout writeXm writes the data itself, after the patterns.
    if (withData)
        for (const XmSampleDesc& s : ins.samples) out.raw(s.bytes);
}

} // namespace

std::vector<std::uint8_t> xmPackCells(std::span<const XmCell> cells) {
    std::vector<std::uint8_t> out;
    for (const XmCell& c : cells) {
        const std::uint8_t fields[5] = {c.note, c.instrument, c.volumeColumn, c.effect,
                                        c.effectParam};
        unsigned mask = 0;
        for (int i = 0; i < 5; ++i)
            if (fields[i]) mask |= 1u << i;
        // Only a cell with all five fields nonzero goes without a mask, as five plain bytes. A
        // cell with only note 49 becomes 0x81 49, and an empty cell becomes 0x80.
        if (mask != 0x1F) out.push_back(static_cast<std::uint8_t>(0x80 | mask));
        for (int i = 0; i < 5; ++i)
            if (mask & (1u << i)) out.push_back(fields[i]);
    }
    return out;
}

std::vector<std::uint8_t> xmDelta8(std::span<const int> frames) {
    std::vector<std::uint8_t> out;
    int previous = 0;
    for (int f : frames) {
        // Each byte is the change from the previous frame modulo 256: frames 10, 12, 5 give 10, 2,
        // 249.
        out.push_back(static_cast<std::uint8_t>(f - previous));
        previous = f;
    }
    return out;
}

std::vector<std::uint8_t> xmDelta16(std::span<const int> frames) {
    std::vector<std::uint8_t> out;
    int previous = 0;
    for (int f : frames) {
        const auto d = static_cast<std::uint16_t>(f - previous);
        out.push_back(static_cast<std::uint8_t>(d));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
        previous = f;
    }
    return out;
}

std::vector<std::uint8_t> xmAdpcm4(std::span<const int> frames, std::span<const int> table) {
    int deltas[16] = {};
    // Table entries beyond 16 are ignored and missing ones stay 0. The 16 entries lead the output
    // as truncated bytes.
    std::copy_n(table.begin(), std::min<std::size_t>(table.size(), 16), deltas);
    std::vector<std::uint8_t> out(std::begin(deltas), std::end(deltas));
    int value = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int want = frames[i] - value;
        int best = 0;
        for (int k = 1; k < 16; ++k)
            if (std::abs(deltas[k] - want) < std::abs(deltas[best] - want)) best = k;
        // The running value wraps as a signed byte: 120 plus a delta of 16 gives -120.
        value = static_cast<std::int8_t>(value + deltas[best]);
        // Even frames start a new byte in its low nibble, and odd frames fill the high nibble, so
        // an odd frame count leaves the last high nibble zero.
        if (i % 2 == 0) {
            out.push_back(static_cast<std::uint8_t>(best));
        } else {
            out.back() = static_cast<std::uint8_t>(out.back() | best << 4);
        }
    }
    return out;
}

std::vector<std::uint8_t> writeXm(const XmSongDesc& m) {
    ByteWriter out;
    out.raw("Extended Module: ");
    const char pad = m.spacePaddedNames ? ' ' : 0;
    out.fixed(m.name, 20, pad);
    out.u8(0x1A);
    out.fixed(m.tracker, 20, pad);
    out.u16(m.version);
    // The 60 bytes before this field are the text, name, 0x1A, tracker and version; the stated
    // size counts from here.
    out.u32(m.headerSize);
    out.u16(m.songLengthField >= 0 ? static_cast<unsigned>(m.songLengthField)
                                   : static_cast<unsigned>(m.orders.size()));
    out.u16(m.restart);
    out.u16(m.channels);
    out.u16(m.patternCountField >= 0 ? static_cast<unsigned>(m.patternCountField)
                                     : static_cast<unsigned>(m.patterns.size()));
    // The instrument count is always the real number, while song length and pattern count can be
    // overridden.
    out.u16(static_cast<unsigned>(m.instruments.size()));
    out.u16(m.flags);
    out.u16(m.speed);
    out.u16(m.bpm);
    for (std::size_t i = 0; i < 256; ++i) out.u8(i < m.orders.size() ? m.orders[i] : 0);
    // The default 276 covers the 20 bytes of fields and the 256-byte order table. A smaller size
    // cuts into the order table, and a larger one adds zeros.
    out.bytes.resize(kModuleHeaderStart + m.headerSize, 0);
    const bool old = oldLayout(m);
    if (old)
        for (const XmInstrumentDesc& ins : m.instruments) writeInstrument(out, ins, false, pad);
    // Patterns are written the same way in both layouts, apart from the pattern header.
    for (const XmPatternDesc& p : m.patterns) writePattern(out, p, m.channels, old);
    if (old) {
        for (const XmInstrumentDesc& ins : m.instruments)
            for (const XmSampleDesc& s : ins.samples) out.raw(s.bytes);
    } else {
        for (const XmInstrumentDesc& ins : m.instruments) writeInstrument(out, ins, true, pad);
    }
    return out.bytes;
}

} // namespace tarvo::writers
