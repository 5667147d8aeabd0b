#include "tools/assetgen/xm_writer.h"

#include "tools/assetgen/byte_writer.h"

namespace tarvo::assetgen {

namespace {

constexpr std::uint32_t kModuleHeaderSize = 276;     // counted from offset 60
constexpr std::uint32_t kInstrumentHeaderSize = 263; // with samples, FT2's size
constexpr std::uint32_t kSampleHeaderSize = 40;

// FT2 packing: a cell with all five fields is stored plain, any other cell as a
// mask byte (bit 7 set) followed by the fields present.
void packCell(ByteWriter& out, const XmCell& c) {
    const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    unsigned mask = 0;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= 1u << i;
    if (mask == 0x1F) {
        for (std::uint8_t f : fields) out.u8(f);
        return;
    }
    out.u8(0x80 | mask);
    for (int i = 0; i < 5; ++i)
        if (mask & (1u << i)) out.u8(fields[i]);
}

void writePattern(ByteWriter& out, const XmPatternOut& p) {
    ByteWriter packed;
    for (const XmCell& c : p.cells) packCell(packed, c);
    out.u32(9); // pattern header length
    out.u8(0);  // packing type
    out.u16(p.rows);
    out.u16(static_cast<unsigned>(packed.size()));
    out.raw(packed.bytes);
}

void writeEnvelope(ByteWriter& out, const XmEnvelopeOut& e) {
    for (std::size_t i = 0; i < 12; ++i) {
        out.u16(i < e.points.size() ? e.points[i].first : 0);
        out.u16(i < e.points.size() ? e.points[i].second : 0);
    }
}

void writeInstrument(ByteWriter& out, const XmInstrumentOut& ins) {
    const XmSampleOut& s = ins.sample;
    const XmEnvelopeOut& env = ins.volumeEnvelope;
    std::size_t start = out.size();
    out.u32(kInstrumentHeaderSize);
    out.fixed(ins.name, 22);
    out.u8(0);  // instrument type
    out.u16(1); // one sample
    out.u32(kSampleHeaderSize);
    for (int i = 0; i < 96; ++i) out.u8(0); // every note plays sample 0
    writeEnvelope(out, env);
    writeEnvelope(out, {}); // no panning envelope
    out.u8(static_cast<unsigned>(env.points.size()));
    out.u8(0);                                 // panning points
    out.u8(env.sustain < 0 ? 0 : env.sustain); // volume sustain point
    out.u8(0);                                 // volume loop start
    out.u8(0);                                 // volume loop end
    out.u8(0);                                 // panning sustain
    out.u8(0);                                 // panning loop start
    out.u8(0);                                 // panning loop end
    unsigned volumeType = 0;
    if (env.points.size() >= 2) volumeType |= 1;
    if (env.points.size() >= 2 && env.sustain >= 0) volumeType |= 2;
    out.u8(volumeType);
    out.u8(0); // panning type
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    while (out.size() < start + kInstrumentHeaderSize) out.u8(0); // reserved

    bool looped = s.loopLength != 0;
    out.u32(static_cast<std::uint32_t>(s.pcm.size()));
    out.u32(looped ? s.loopStart : 0);
    out.u32(looped ? s.loopLength : 0);
    out.u8(s.volume);
    out.u8(static_cast<std::uint8_t>(s.finetune));
    out.u8(looped ? 1 : 0); // forward loop, 8-bit
    out.u8(s.panning);
    out.u8(static_cast<std::uint8_t>(s.relativeNote));
    out.u8(0); // reserved
    out.fixed(s.name, 22);

    std::int8_t previous = 0; // delta coding
    for (std::int8_t v : s.pcm) {
        out.u8(static_cast<std::uint8_t>(v - previous));
        previous = v;
    }
}

} // namespace

std::vector<std::uint8_t> writeXm(const XmSongOut& song) {
    ByteWriter out;
    out.raw("Extended Module: ");
    out.fixed(song.name, 20);
    out.u8(0x1A);
    out.fixed("Tarvo assetgen", 20);
    out.u16(0x0104);
    out.u32(kModuleHeaderSize);
    out.u16(static_cast<unsigned>(song.orders.size()));
    out.u16(song.restart);
    out.u16(song.channels);
    out.u16(static_cast<unsigned>(song.patterns.size()));
    out.u16(static_cast<unsigned>(song.instruments.size()));
    out.u16(song.flags);
    out.u16(song.tempo);
    out.u16(song.bpm);
    for (int i = 0; i < 256; ++i)
        out.u8(i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);
    for (const XmPatternOut& p : song.patterns) writePattern(out, p);
    for (const XmInstrumentOut& ins : song.instruments) writeInstrument(out, ins);
    return out.bytes;
}

} // namespace tarvo::assetgen
