// XM loader: header, patterns, instruments and sample data into the song model.
#include "music/byte_source.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarvo::music {

XmSample emptySample{};
XmInstrument emptyInstrument{};

namespace {

constexpr char kSignature[] = "Extended Module: ";
constexpr int kMaxChannels = 32;     // the track table
constexpr int kMaxSongLength = 256;  // the order table
constexpr int kMaxInstruments = 128; // cells address 1..128
constexpr int kEnvelopeMaxValue = 64;

// Little-endian reads through a stream. Bytes the stream does not deliver read as
// zero: a truncated file loads what it holds.
struct Reader {
    ByteStream* stream;
    std::int64_t size;

    void bytes(void* destination, std::int32_t count) {
        std::memset(destination, 0, static_cast<std::size_t>(count));
        streamRead(destination, count, stream);
    }
    std::uint8_t u8() {
        std::uint8_t b[1];
        bytes(b, 1);
        return b[0];
    }
    std::uint16_t u16() {
        std::uint8_t b[2];
        bytes(b, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t u32() {
        std::uint8_t b[4];
        bytes(b, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::int64_t position() { return streamTell(stream); }
    bool atEnd() { return position() >= size; }
    // Positions computed from sizes in the file may exceed 32 bits; the source
    // clamps to the file, so saturating here keeps the meaning.
    void seekTo(std::int64_t position) {
        std::int64_t p = std::clamp<std::int64_t>(position, 0, INT32_MAX);
        streamSeek(stream, static_cast<std::int32_t>(p), kSeekSet);
    }
    void skip(std::int64_t count) { seekTo(this->position() + count); }
};

bool fail(const char** reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

void readHeader(Reader& in, XmModule* m, std::uint16_t& storedPatterns, std::uint32_t& headerSize,
                std::uint16_t& channels) {
    in.seekTo(60);
    headerSize = in.u32();
    std::uint16_t songLength = in.u16();
    m->songLength = static_cast<std::int16_t>(std::min<int>(songLength, kMaxSongLength));
    m->restartPosition = static_cast<std::int16_t>(in.u16());
    channels = in.u16();
    m->channelCount = static_cast<std::int16_t>(std::min<int>(channels, kMaxChannels));
    storedPatterns = in.u16();
    m->instrumentCount = static_cast<std::int16_t>(std::min<int>(in.u16(), kMaxInstruments));
    m->flags = static_cast<std::int16_t>(in.u16());
    m->defaultSpeed = static_cast<std::int16_t>(in.u16());
    // setTempo divides by the BPM; the tempo effect itself only gives 32..255.
    m->defaultBpm = static_cast<std::int16_t>(std::clamp<int>(in.u16(), 32, 255));
    in.bytes(m->orders, 256);
}

void computePatternSlots(XmModule* m, std::uint16_t storedPatterns) {
    m->highestPatternUsed = 0;
    for (int i = 0; i < m->songLength; ++i) {
        if (m->orders[i] >= m->highestPatternUsed) m->highestPatternUsed = m->orders[i] + 1;
    }
    m->patternSlots = std::max<std::int32_t>(storedPatterns, m->highestPatternUsed);
}

XmNote* allocateCells(std::int64_t count) {
    if (count <= 0) return nullptr;
    // calloc: large empty patterns cost address space only until written.
    return static_cast<XmNote*>(std::calloc(static_cast<std::size_t>(count), sizeof(XmNote)));
}

void unpackCell(Reader& in, XmNote& cell) {
    std::uint8_t b = in.u8();
    if (b & 0x80) {
        if (b & 0x01) cell.note = in.u8();
        if (b & 0x02) cell.instrument = in.u8();
        if (b & 0x04) cell.volumeColumn = in.u8();
        if (b & 0x08) cell.effect = in.u8();
        if (b & 0x10) cell.effectParam = in.u8();
    } else {
        cell.note = b;
        cell.instrument = in.u8();
        cell.volumeColumn = in.u8();
        cell.effect = in.u8();
        cell.effectParam = in.u8();
    }
    if (cell.note == 97) cell.note = 255;
    if (cell.instrument > 128) cell.instrument = 0;
}

bool readPatterns(Reader& in, XmModule* m, std::uint16_t storedPatterns) {
    m->patterns = static_cast<XmPattern*>(
        std::calloc(static_cast<std::size_t>(std::max(m->patternSlots, 1)), sizeof(XmPattern)));
    if (!m->patterns) return false;
    for (int p = 0; p < storedPatterns; ++p) {
        XmPattern& pattern = m->patterns[p];
        in.u32(); // header length: taken as 9 bytes
        in.u8();  // packing type
        pattern.rowCount = in.u16();
        std::uint16_t packedSize = in.u16();
        std::int64_t cellCount = static_cast<std::int64_t>(pattern.rowCount) * m->channelCount;
        pattern.cells = allocateCells(cellCount);
        if (cellCount > 0 && !pattern.cells) return false;
        if (packedSize == 0 || !pattern.cells) continue;
        // Past the end of the file every cell would read as zero, as calloc left it.
        for (std::int64_t i = 0; i < cellCount && !in.atEnd(); ++i)
            unpackCell(in, pattern.cells[i]);
    }
    for (int p = storedPatterns; p < m->highestPatternUsed; ++p) {
        m->patterns[p].rowCount = 64;
        m->patterns[p].cells = allocateCells(64 * static_cast<std::int64_t>(m->channelCount));
        if (m->channelCount > 0 && !m->patterns[p].cells) return false;
    }
    return true;
}

void readEnvelope(Reader& in, XmEnvelopePoint* points) {
    for (int i = 0; i < kXmMaxEnvelopePoints; ++i) {
        points[i].tick = in.u16();
        // Values above 64 would overflow the 16.16 envelope arithmetic.
        points[i].value = std::min<std::uint16_t>(in.u16(), kEnvelopeMaxValue);
    }
}

void readInstrumentHeader(Reader& in, XmInstrument& ins) {
    in.u32(); // sample header size: taken as 40 bytes
    in.bytes(ins.sampleMap, 96);
    readEnvelope(in, ins.volumeEnvelope);
    readEnvelope(in, ins.panningEnvelope);
    ins.volumePointCount = std::min<std::uint8_t>(in.u8(), kXmMaxEnvelopePoints);
    ins.panningPointCount = std::min<std::uint8_t>(in.u8(), kXmMaxEnvelopePoints);
    ins.volumeSustain = in.u8();
    ins.volumeLoopStart = in.u8();
    ins.volumeLoopEnd = in.u8();
    ins.panningSustain = in.u8();
    ins.panningLoopStart = in.u8();
    ins.panningLoopEnd = in.u8();
    ins.volumeEnvelopeFlags = in.u8();
    ins.panningEnvelopeFlags = in.u8();
    ins.vibratoType = in.u8();
    ins.vibratoSweep = in.u8();
    ins.vibratoDepth = in.u8();
    ins.vibratoRate = in.u8();
    ins.fadeout = static_cast<std::uint16_t>(in.u16() * 2);
    if (ins.volumePointCount < 2) ins.volumeEnvelopeFlags = 0;
    if (ins.panningPointCount < 2) ins.panningEnvelopeFlags = 0;
}

// Reads one 40-byte sample header. `budget` is the number of data bytes the
// file still holds for this instrument; the sample's length is limited to it.
// Returns the number of data bytes the file holds for the sample.
std::uint32_t readSampleHeader(Reader& in, XmSample& s, std::int64_t& budget) {
    std::uint32_t byteLength = in.u32();
    s.loopStart = in.u32();
    s.loopLength = in.u32();
    s.volume = in.u8();
    s.finetune = static_cast<std::int8_t>(in.u8());
    s.loopType = kXmLoopNone;
    s.bits = 8;
    std::uint8_t type = in.u8();
    if (type & 0x01) s.loopType = kXmLoopForward;
    if (type & 0x02) s.loopType = kXmLoopPingPong;
    if (type & 0x10) s.bits = 16;
    s.panning = in.u8();
    s.relativeNote = static_cast<std::int8_t>(in.u8());
    in.skip(23);

    byteLength = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(byteLength, 0, std::max<std::int64_t>(budget, 0)));
    budget -= static_cast<std::int64_t>(byteLength);
    s.length = byteLength;
    if (s.loopType == kXmLoopNone) {
        s.loopStart = 0;
        s.loopLength = s.length;
    }
    if (s.bits == 16) {
        s.length /= 2;
        s.loopStart /= 2;
        s.loopLength /= 2;
    }
    // The guard frame is written at the loop end, so the loop must lie in the sample.
    if (s.loopStart >= s.length) {
        s.loopLength = 0;
    } else if (static_cast<std::uint64_t>(s.loopStart) + s.loopLength > s.length) {
        s.loopLength = s.length - s.loopStart;
    }
    if (s.loopLength == 0) {
        s.loopStart = 0;
        s.loopLength = s.length;
        s.loopType = kXmLoopNone;
    }
    if (s.length != 0) {
        s.data = new (std::nothrow) std::int16_t[s.length + 8]();
    }
    return byteLength;
}

bool readSampleData(Reader& in, XmModule* m, XmSample& s, std::uint32_t fileBytes,
                    int instrumentIndex, int sampleIndex) {
    if (s.length == 0) return true;
    if (!s.data) return false;
    // A 16-bit sample of odd byte length: the odd byte is skipped below, so the
    // following sample starts where the file puts it.
    std::int32_t byteCount = static_cast<std::int32_t>(s.bits / 8 * s.length);
    auto* work = new (std::nothrow) std::uint8_t[2 * static_cast<std::size_t>(s.length) + 16]();
    if (!work) return false;
    if (m->sampleDataCallback) {
        m->sampleDataCallback(work, byteCount, s.bits, instrumentIndex, sampleIndex);
        in.skip(fileBytes);
    } else {
        streamRead(work, byteCount, in.stream);
        in.skip(static_cast<std::int64_t>(fileBytes) - byteCount);
    }
    if (s.bits == 8) {
        for (std::uint32_t i = 0; i < s.length; ++i) {
            s.data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(work[i]) * 256);
        }
        s.bits = 16;
    } else {
        for (std::uint32_t i = 0; i < s.length; ++i) {
            s.data[i] = static_cast<std::int16_t>(work[2 * i] | work[2 * i + 1] << 8);
        }
    }
    delete[] work;
    if (!m->sampleDataCallback) {
        std::uint16_t sum = 0;
        for (std::uint32_t i = 0; i < s.length; ++i) {
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(s.data[i]));
            s.data[i] = static_cast<std::int16_t>(sum);
        }
    }
    std::uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopType == kXmLoopForward) s.data[loopEnd] = s.data[s.loopStart];
    if (s.loopType == kXmLoopPingPong) s.data[loopEnd] = s.data[loopEnd - 1];
    return true;
}

bool readInstruments(Reader& in, XmModule* m, const char** reason) {
    if (m->instrumentCount <= 0) return true;
    m->instruments = static_cast<XmInstrument*>(
        std::calloc(static_cast<std::size_t>(m->instrumentCount), sizeof(XmInstrument)));
    if (!m->instruments) return fail(reason, "out of memory");
    for (int i = 0; i < m->instrumentCount; ++i) {
        XmInstrument& ins = m->instruments[i];
        std::int64_t start = in.position();
        std::uint32_t headerSize = in.u32();
        in.skip(23);
        std::uint16_t count = in.u16();
        if (count > kXmMaxSamples) return fail(reason, "an instrument has more than 16 samples");
        ins.sampleCount = count;
        for (auto& slot : ins.samples) slot = &emptySample;
        if (count == 0) {
            in.seekTo(start + headerSize);
            continue;
        }
        readInstrumentHeader(in, ins);
        in.seekTo(start + headerSize);
        std::int64_t budget = in.size - (in.position() + 40 * static_cast<std::int64_t>(count));
        std::uint32_t fileBytes[kXmMaxSamples] = {};
        for (int s = 0; s < count; ++s) {
            auto* sample = new (std::nothrow) XmSample{};
            if (!sample) return fail(reason, "out of memory");
            ins.samples[s] = sample;
            fileBytes[s] = readSampleHeader(in, *sample, budget);
        }
        for (int s = 0; s < count; ++s) {
            if (!readSampleData(in, m, *ins.samples[s], fileBytes[s], i, s)) {
                return fail(reason, "out of memory");
            }
        }
    }
    return true;
}

} // namespace

bool readXm(XmModule* m, ByteStream* stream, const char** reason) {
    if (!m || !stream) return fail(reason, "cannot open the file");
    Reader in{stream, 0};
    streamSeek(stream, 0, kSeekEnd);
    in.size = streamTell(stream);
    in.seekTo(0);
    char signature[17];
    in.bytes(signature, 17);
    if (std::memcmp(signature, kSignature, 17) != 0) return fail(reason, "not an XM module");
    m->tickCallback = replayTick;
    m->initialGlobalVolume = 64;

    std::uint16_t storedPatterns = 0, channels = 0;
    std::uint32_t headerSize = 0;
    readHeader(in, m, storedPatterns, headerSize, channels);
    if (channels > kMaxChannels) return fail(reason, "more than 32 channels");
    in.seekTo(60 + static_cast<std::int64_t>(headerSize));
    computePatternSlots(m, storedPatterns);
    if (!readPatterns(in, m, storedPatterns)) return fail(reason, "out of memory");
    return readInstruments(in, m, reason);
}

XmModule* loadModule(Player& player, std::uint32_t openArgument,
                     SampleDataCallback sampleDataCallback, const char** reason) {
    auto* m = static_cast<XmModule*>(std::calloc(1, sizeof(XmModule)));
    if (!m) {
        fail(reason, "out of memory");
        return nullptr;
    }
    ByteStream* stream = openStream(player.source, openArgument);
    if (!stream) {
        std::free(m);
        fail(reason, "cannot open the file");
        return nullptr;
    }
    m->sampleDataCallback = sampleDataCallback;
    bool ok = readXm(m, stream, reason);
    closeStream(stream);
    if (!ok) {
        freeModule(player, m);
        return nullptr;
    }
    return m;
}

XmModule* loadModule(std::uint32_t openArgument, SampleDataCallback sampleDataCallback,
                     const char** reason) {
    return loadModule(defaultPlayer(), openArgument, sampleDataCallback, reason);
}

bool loadModuleFromMemory(Player& player, const void* image, std::int32_t size,
                          const char** reason) {
    installMemorySource(player.source, image, size);
    player.currentSong = loadModule(player, 0, nullptr, reason);
    return player.currentSong != nullptr;
}

bool loadModuleFromMemory(const void* image, std::int32_t size, const char** reason) {
    return loadModuleFromMemory(defaultPlayer(), image, size, reason);
}

XmModule* currentSong(const Player& player) {
    return player.currentSong;
}

XmModule* currentSong() {
    return currentSong(defaultPlayer());
}

bool freeModule(XmModule* m) {
    return freeModule(defaultPlayer(), m);
}

bool freeModule(Player& player, XmModule* m) {
    if (!m) return false;
    waitForFillToFinish(player);
    stopPlayback(player, m);
    // The current song must not dangle for a later startSong.
    if (m == player.currentSong) player.currentSong = nullptr;
    if (m->instruments) {
        for (int i = 0; i < m->instrumentCount; ++i) {
            XmInstrument& ins = m->instruments[i];
            for (int s = 0; s < ins.sampleCount && s < kXmMaxSamples; ++s) {
                XmSample* sample = ins.samples[s];
                if (!sample || sample == &emptySample) continue;
                delete[] sample->data;
                delete sample;
            }
        }
        std::free(m->instruments);
    }
    if (m->patterns) {
        for (int p = 0; p < m->patternSlots; ++p) std::free(m->patterns[p].cells);
        std::free(m->patterns);
    }
    std::free(m);
    return true;
}

const XmPattern* patternAtOrder(const XmModule* m, std::int32_t order) {
    if (!m || !m->patterns || order < 0 || order >= m->songLength) return nullptr;
    std::uint8_t number = m->orders[order];
    if (number >= m->patternSlots) return nullptr;
    return &m->patterns[number];
}

} // namespace tarvo::music
