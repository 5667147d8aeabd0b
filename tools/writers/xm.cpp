#include "tools/writers/writers.h"

namespace tarvo::writers {
namespace {

constexpr std::uint32_t kModuleHeaderSize = 276; // counted from offset 60
constexpr std::uint32_t kSampleHeaderSize = 40;

void writeEnvelope(ByteWriter& out, const XmEnvelope& e) {
    for (std::size_t i = 0; i < 12; ++i) {
        out.u16(i < e.points.size() ? e.points[i].first : 0);
        out.u16(i < e.points.size() ? e.points[i].second : 0);
    }
}

std::uint8_t pointCount(const XmEnvelope& e) {
    return e.pointCountField != 255 ? e.pointCountField
                                    : static_cast<std::uint8_t>(e.points.size());
}

void writePattern(ByteWriter& out, const XmPattern& p, std::uint16_t channels) {
    std::vector<std::uint8_t> data;
    if (!p.empty && !p.packed.empty()) {
        data = p.packed;
    } else if (!p.empty) {
        std::vector<XmCell> cells = p.cells;
        cells.resize(static_cast<std::size_t>(p.rows) * channels);
        data = xmPackCells(cells);
    }
    out.u32(9); // pattern header length
    out.u8(0);  // packing type
    out.u16(p.rows);
    out.u16(static_cast<unsigned>(data.size()));
    out.raw(data);
}

void writeInstrument(ByteWriter& out, const XmInstrument& ins) {
    const std::size_t start = out.size();
    out.u32(ins.headerSize);
    out.fixed(ins.name, 22);
    out.u8(0); // instrument type
    const std::uint32_t count = ins.sampleCountField >= 0
                                    ? static_cast<std::uint32_t>(ins.sampleCountField)
                                    : static_cast<std::uint32_t>(ins.samples.size());
    out.u16(count);
    if (count != 0) {
        out.u32(kSampleHeaderSize);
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
    for (const XmSample& s : ins.samples) {
        out.u32(s.lengthField != UINT32_MAX ? s.lengthField
                                            : static_cast<std::uint32_t>(s.bytes.size()));
        out.u32(s.loopStart);
        out.u32(s.loopLength);
        out.u8(s.volume);
        out.u8(static_cast<std::uint8_t>(s.finetune));
        out.u8(s.type);
        out.u8(s.panning);
        out.u8(static_cast<std::uint8_t>(s.relativeNote));
        out.u8(0); // reserved
        out.fixed(s.name, 22);
    }
    for (const XmSample& s : ins.samples) out.raw(s.bytes);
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

std::vector<std::uint8_t> writeXm(const XmModule& m) {
    ByteWriter out;
    out.raw("Extended Module: ");
    out.fixed(m.name, 20);
    out.u8(0x1A);
    out.fixed(m.tracker, 20);
    out.u16(0x0104);
    out.u32(kModuleHeaderSize);
    out.u16(m.songLengthField >= 0 ? static_cast<unsigned>(m.songLengthField)
                                   : static_cast<unsigned>(m.orders.size()));
    out.u16(m.restart);
    out.u16(m.channels);
    out.u16(m.patternCountField >= 0 ? static_cast<unsigned>(m.patternCountField)
                                     : static_cast<unsigned>(m.patterns.size()));
    out.u16(static_cast<unsigned>(m.instruments.size()));
    out.u16(m.flags);
    out.u16(m.speed);
    out.u16(m.bpm);
    for (std::size_t i = 0; i < 256; ++i) out.u8(i < m.orders.size() ? m.orders[i] : 0);
    for (const XmPattern& p : m.patterns) writePattern(out, p, m.channels);
    for (const XmInstrument& ins : m.instruments) writeInstrument(out, ins);
    return out.bytes;
}

} // namespace tarvo::writers
