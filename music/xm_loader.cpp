// XM loader: header, patterns, instruments and sample data into the song model.
// Reads the 1.04 layout (patterns, then each instrument with its sample data)
// and the 1.02/1.03 layout (all instrument and sample headers, the patterns with
// one-byte row counts, then all sample data). Header, pattern header and sample
// header sizes from the file are honoured; fields past a short header read as
// zero. A file cut off after its header loads what it holds and says where it
// ended; one cut off before any sample data, or inside its header, is refused.
#include "music/byte_source.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tarvo::music {

const XmSample emptySample{};
const XmInstrument emptyInstrument{};

namespace {

constexpr char kSignature[] = "Extended Module: ";
constexpr int kMaxChannels = 32;     // the track table
constexpr int kMaxSongLength = 256;  // the order table
constexpr int kMaxInstruments = 128; // cells address 1..128
constexpr int kEnvelopeMaxValue = 64;

constexpr int kStoredPatternLimit = 256; // orders address 0..255; later ones are skipped

// Fields of the headers whose sizes the file states; what follows them is skipped.
constexpr std::int64_t kModuleFieldsEnd = 80; // up to the order table
constexpr std::int64_t kPatternHeaderOld = 8; // 1.02 and 1.03: one-byte row count
constexpr std::int64_t kPatternHeader = 9;
constexpr std::int64_t kInstrumentFirstFields = 29; // size, name, type, sample count
constexpr std::int64_t kSampleHeader = 40;

// A sample header's reserved byte marks 4-bit ADPCM data (16 delta bytes, then
// two frames a byte), as ModPlug Tracker writes it.
constexpr std::uint8_t kAdpcmMark = 0xAD;
constexpr std::int64_t kAdpcmTable = 16;

// Where the reading is, for the note on where a truncated file ended.
struct Place {
    enum Part { kHeader, kPattern, kInstrument, kSampleData } part = kHeader;
    int index = 0, count = 0, sample = 0;
};

// Little-endian reads through a stream. Bytes the stream does not deliver read as
// zero: a truncated file loads what it holds. The first read or seek that the
// file cannot satisfy is noted with the place it was made for.
struct Reader {
    ByteStream* stream;
    std::int64_t size;
    Place place{};
    bool ended = false;
    char endNote[sizeof(XmReadNotes::truncation)] = {};

    void noteEnd() {
        if (ended) return;
        ended = true;
        const long long at = static_cast<long long>(size);
        switch (place.part) {
        case Place::kHeader:
            std::snprintf(endNote, sizeof endNote, "the file ends at byte %lld, inside its header",
                          at);
            break;
        case Place::kPattern:
            std::snprintf(endNote, sizeof endNote,
                          "the file ends at byte %lld, inside pattern %d (of %d stored)", at,
                          place.index, place.count);
            break;
        case Place::kInstrument:
            std::snprintf(endNote, sizeof endNote,
                          "the file ends at byte %lld, inside instrument %d of %d", at,
                          place.index + 1, place.count);
            break;
        case Place::kSampleData:
            std::snprintf(endNote, sizeof endNote,
                          "the file ends at byte %lld, inside the data of sample %d of "
                          "instrument %d of %d",
                          at, place.sample + 1, place.index + 1, place.count);
            break;
        }
    }
    // Reads `count` bytes; what the file lacks is zero and noted.
    void bytes(void* destination, std::int32_t count) {
        if (quietBytes(destination, count) < count) noteEnd();
    }
    std::int32_t quietBytes(void* destination, std::int32_t count) {
        std::memset(destination, 0, static_cast<std::size_t>(count));
        return streamRead(destination, count, stream);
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
        if (position > size) noteEnd();
        std::int64_t p = std::clamp<std::int64_t>(position, 0, INT32_MAX);
        streamSeek(stream, static_cast<std::int32_t>(p), kSeekSet);
    }
    void skip(std::int64_t count) { seekTo(this->position() + count); }
};

// The file's layout, from the version word at offset 58: 1.02 and 1.03 store every
// instrument and sample header first, then the patterns (with a one-byte row
// count holding rows - 1), then the data of every sample in instrument order.
enum class Layout { kPatternsFirst, kInstrumentsFirst };

Layout layoutOf(std::uint16_t version) {
    return version == 0x0102 || version == 0x0103 ? Layout::kInstrumentsFirst
                                                  : Layout::kPatternsFirst;
}

struct Header {
    std::uint16_t version = 0;
    std::uint32_t size = 0;
    std::uint16_t songLength = 0;
    std::uint16_t channels = 0;
    std::uint16_t storedPatterns = 0;
};

void readHeader(Reader& in, XmModule* m, Header& h) {
    in.seekTo(58);
    h.version = in.u16();
    h.size = in.u32();
    h.songLength = in.u16();
    m->songLength = static_cast<std::int16_t>(std::min<int>(h.songLength, kMaxSongLength));
    m->restartPosition = static_cast<std::int16_t>(in.u16());
    h.channels = in.u16();
    m->channelCount = static_cast<std::int16_t>(std::min<int>(h.channels, kMaxChannels));
    h.storedPatterns = in.u16();
    m->instrumentCount = static_cast<std::int16_t>(std::min<int>(in.u16(), kMaxInstruments));
    m->flags = static_cast<std::int16_t>(in.u16());
    m->defaultSpeed = static_cast<std::int16_t>(in.u16());
    // setTempo divides by the BPM; the tempo effect itself only gives 32..255.
    m->defaultBpm = static_cast<std::int16_t>(std::clamp<int>(in.u16(), 32, 255));
    // Only the song's entries are ever read; the rest of the table may lie past a
    // short header or the file's end.
    in.quietBytes(m->orders, 256);
}

// Why a header cannot be read, or null when it can.
const char* headerProblem(const Reader& in, const XmModule* m, const Header& h, char* text,
                          std::size_t textSize) {
    if (in.size < kModuleFieldsEnd) {
        std::snprintf(text, textSize,
                      "the file ends at byte %lld, inside its %lld-byte module header",
                      static_cast<long long>(in.size), static_cast<long long>(kModuleFieldsEnd));
        return text;
    }
    const std::int64_t ordersHeld = std::min<std::int64_t>(
        {in.size - kModuleFieldsEnd, 60 + static_cast<std::int64_t>(h.size) - kModuleFieldsEnd,
         m->songLength});
    if (ordersHeld < m->songLength) {
        std::snprintf(text, textSize, "the %s holds %lld of the song's %d order entries",
                      in.size - kModuleFieldsEnd < m->songLength ? "file" : "header",
                      static_cast<long long>(std::max<std::int64_t>(ordersHeld, 0)), m->songLength);
        return text;
    }
    return nullptr;
}

void computePatternSlots(XmModule* m, std::uint16_t storedPatterns) {
    m->highestPatternUsed = 0;
    for (int i = 0; i < m->songLength; ++i) {
        if (m->orders[i] >= m->highestPatternUsed) m->highestPatternUsed = m->orders[i] + 1;
    }
    m->patternSlots = std::max<std::int32_t>(storedPatterns, m->highestPatternUsed);
}

// Zeroed records from the player's allocator; null for none or on failure.
template <typename T> T* allocateRecords(Player& player, std::int64_t count) {
    if (count <= 0) return nullptr;
    return static_cast<T*>(allocate(player, static_cast<std::size_t>(count) * sizeof(T)));
}

// Packed cells of one pattern; bytes past the packed size read as zero.
struct PackedCells {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t u8() { return at < size ? data[at++] : (at++, 0); }
};

void unpackCell(PackedCells& in, XmNote& cell) {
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

bool readPatterns(Player& player, Reader& in, XmModule* m, std::uint16_t storedPatterns,
                  Layout layout) {
    XmPattern* patterns = allocateRecords<XmPattern>(player, std::max(m->patternSlots, 1));
    m->patterns = patterns;
    if (!patterns) return false;
    std::vector<std::uint8_t> packed;
    const bool old = layout == Layout::kInstrumentsFirst;
    for (int p = 0; p < storedPatterns && !in.ended; ++p) {
        in.place = {Place::kPattern, p, storedPatterns};
        XmPattern& pattern = patterns[p];
        const std::int64_t start = in.position();
        const std::uint32_t headerLength = in.u32();
        in.u8(); // packing type
        pattern.rowCount = old ? in.u8() + 1 : in.u16();
        const std::uint16_t packedSize = in.u16();
        const std::int64_t known = old ? kPatternHeaderOld : kPatternHeader;
        if (headerLength > known) in.seekTo(start + headerLength);
        // The packed size bounds the pattern: cells it does not hold are empty, and
        // the next pattern starts after it.
        packed.resize(packedSize);
        if (packedSize) in.bytes(packed.data(), packedSize);
        // Orders address patterns 0..255 only: the rest is read past, not kept.
        if (p >= kStoredPatternLimit) continue;
        std::int64_t cellCount = static_cast<std::int64_t>(pattern.rowCount) * m->channelCount;
        XmNote* cells = allocateRecords<XmNote>(player, cellCount);
        pattern.cells = cells;
        if (cellCount > 0 && !cells) return false;
        PackedCells packedCells{packed.data(), packed.size()};
        for (std::int64_t i = 0; i < cellCount && packedCells.more(); ++i)
            unpackCell(packedCells, cells[i]);
    }
    for (int p = storedPatterns; p < m->highestPatternUsed; ++p) {
        patterns[p].rowCount = 64;
        patterns[p].cells =
            allocateRecords<XmNote>(player, 64 * static_cast<std::int64_t>(m->channelCount));
        if (m->channelCount > 0 && !patterns[p].cells) return false;
    }
    return true;
}

// The instrument fields after the sample count, from the header's own bytes:
// those that lie past its stated size read as zero. Returns the sample header size.
std::uint32_t readInstrumentFields(Reader& in, XmInstrument& ins, std::uint32_t headerSize) {
    constexpr std::int32_t kFieldsSize = 241 - kInstrumentFirstFields;
    std::uint8_t fields[kFieldsSize] = {};
    const std::int64_t held = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(headerSize) - kInstrumentFirstFields, 0, kFieldsSize);
    in.bytes(fields, static_cast<std::int32_t>(held));
    std::size_t at = 0;
    auto u8 = [&] { return fields[at++]; };
    auto u16 = [&] {
        std::uint16_t v = static_cast<std::uint16_t>(fields[at] | fields[at + 1] << 8);
        at += 2;
        return v;
    };
    const std::uint32_t sampleHeaderSize = static_cast<std::uint32_t>(u16() | u16() << 16);
    std::memcpy(ins.sampleMap, fields + at, 96);
    at += 96;
    XmEnvelope* const envelopes[] = {&ins.volumeEnvelope, &ins.panningEnvelope};
    // The file keeps both envelopes' points, then each field for both in turn.
    for (XmEnvelope* e : envelopes) {
        for (XmEnvelopePoint& point : e->points) {
            point.tick = u16();
            // Values above 64 would overflow the 16.16 envelope arithmetic.
            point.value = std::min<std::uint16_t>(u16(), kEnvelopeMaxValue);
        }
    }
    for (XmEnvelope* e : envelopes)
        e->pointCount = std::min<std::uint8_t>(u8(), kXmMaxEnvelopePoints);
    for (XmEnvelope* e : envelopes) {
        e->sustain = u8();
        e->loopStart = u8();
        e->loopEnd = u8();
    }
    for (XmEnvelope* e : envelopes) e->flags = u8();
    ins.vibratoType = u8();
    ins.vibratoSweep = u8();
    ins.vibratoDepth = u8();
    ins.vibratoRate = u8();
    ins.fadeout = static_cast<std::uint16_t>(u16() * 2);
    for (XmEnvelope* e : envelopes) {
        if (e->pointCount < 2) e->flags = 0;
    }
    return sampleHeaderSize;
}

// A sample whose header is read and whose data still lies ahead in the file.
struct PendingSample {
    XmSample* sample;          // null: left out, past the 16 an instrument keeps
    std::uint32_t storedBytes; // the header's byte length
    bool adpcm;
    int instrument, index;
};

// Reads one sample header of `stride` bytes (at least the 40 of its fields).
PendingSample readSampleHeader(Reader& in, XmSample& s, std::int64_t stride) {
    PendingSample p{};
    p.storedBytes = in.u32();
    s.loopStart = in.u32();
    s.loopLength = in.u32();
    // A damaged header can hold up to 255; the mixer's volume is 0..64.
    s.volume = std::min<std::uint8_t>(in.u8(), 64);
    s.finetune = static_cast<std::int8_t>(in.u8());
    s.loopType = kXmLoopNone;
    s.bits = 8;
    std::uint8_t type = in.u8();
    if (type & 0x01) s.loopType = kXmLoopForward;
    if (type & 0x02) s.loopType = kXmLoopPingPong;
    if (type & 0x10) s.bits = 16;
    s.panning = in.u8();
    s.relativeNote = static_cast<std::int8_t>(in.u8());
    p.adpcm = in.u8() == kAdpcmMark && s.bits == 8;
    in.skip(22 + stride - kSampleHeader);
    return p;
}

// The number of data bytes the file holds for a sample, limited to the `budget`
// it still holds; a sample that the file cuts short is noted.
std::int64_t heldBytes(Reader& in, const PendingSample& p, std::int64_t& budget) {
    std::int64_t fileBytes = p.storedBytes;
    if (p.adpcm) fileBytes = p.storedBytes ? kAdpcmTable + (p.storedBytes + 1ll) / 2 : 0;
    if (fileBytes > std::max<std::int64_t>(budget, 0)) {
        in.noteEnd();
        fileBytes = std::max<std::int64_t>(budget, 0);
    }
    budget -= fileBytes;
    return fileBytes;
}

// Sets the sample's length and loop from the bytes the file holds for it and
// allocates its frames.
void fitSample(Player& player, XmSample& s, const PendingSample& p, std::int64_t fileBytes) {
    std::uint32_t byteLength = static_cast<std::uint32_t>(fileBytes);
    if (p.adpcm) {
        const std::int64_t frames = std::max<std::int64_t>(fileBytes - kAdpcmTable, 0) * 2;
        byteLength = static_cast<std::uint32_t>(std::min<std::int64_t>(frames, p.storedBytes));
    }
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
        s.data = allocateRecords<std::int16_t>(player, static_cast<std::int64_t>(s.length) + 8);
    }
}

bool readSampleData(Player& player, Reader& in, XmModule* m, XmSample& s, const PendingSample& p,
                    std::uint32_t fileBytes) {
    if (s.length == 0) return true;
    if (!s.data) return false;
    auto* data = const_cast<std::int16_t*>(s.data); // allocated by fitSample for this read
    // A 16-bit sample of odd byte length: the odd byte is skipped below, so the
    // following sample starts where the file puts it.
    std::int32_t byteCount = static_cast<std::int32_t>(s.bits / 8 * s.length);
    auto* work =
        allocateRecords<std::uint8_t>(player, 2 * static_cast<std::int64_t>(s.length) + 16);
    if (!work) return false;
    bool plain = m->sampleDataCallback != nullptr;
    if (m->sampleDataCallback) {
        m->sampleDataCallback(work, byteCount, s.bits, p.instrument, p.index, m->sampleDataUser);
        in.skip(fileBytes);
    } else if (p.adpcm) {
        std::uint8_t table[kAdpcmTable];
        in.bytes(table, kAdpcmTable);
        std::uint8_t value = 0;
        std::uint8_t packed = 0;
        for (std::uint32_t i = 0; i < s.length; ++i) {
            if (i % 2 == 0) packed = in.u8();
            value = static_cast<std::uint8_t>(value + table[i % 2 ? packed >> 4 : packed & 15]);
            work[i] = value;
        }
        in.skip(static_cast<std::int64_t>(fileBytes) - kAdpcmTable - (s.length + 1ll) / 2);
        plain = true;
    } else {
        streamRead(work, byteCount, in.stream);
        in.skip(static_cast<std::int64_t>(fileBytes) - byteCount);
    }
    if (s.bits == 8) {
        for (std::uint32_t i = 0; i < s.length; ++i) {
            data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(work[i]) * 256);
        }
        s.bits = 16;
    } else {
        for (std::uint32_t i = 0; i < s.length; ++i) {
            data[i] = static_cast<std::int16_t>(work[2 * i] | work[2 * i + 1] << 8);
        }
    }
    release(player, work);
    if (!plain) {
        std::uint16_t sum = 0;
        for (std::uint32_t i = 0; i < s.length; ++i) {
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(data[i]));
            data[i] = static_cast<std::int16_t>(sum);
        }
    }
    std::uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopType == kXmLoopForward) data[loopEnd] = data[s.loopStart];
    if (s.loopType == kXmLoopPingPong) data[loopEnd] = data[loopEnd - 1];
    return true;
}

// Fits and reads the data of `pending` samples, stored one after another from
// the current position.
bool readPendingData(Player& player, Reader& in, XmModule* m,
                     const std::vector<PendingSample>& pending) {
    std::int64_t budget = in.size - in.position();
    std::vector<std::uint32_t> fileBytes(pending.size());
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const PendingSample& p = pending[k];
        in.place = {Place::kSampleData, p.instrument, m->instrumentCount, p.index};
        fileBytes[k] = static_cast<std::uint32_t>(heldBytes(in, p, budget));
        if (p.sample) fitSample(player, *p.sample, p, fileBytes[k]);
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const PendingSample& p = pending[k];
        in.place = {Place::kSampleData, p.instrument, m->instrumentCount, p.index};
        if (!p.sample) {
            in.skip(fileBytes[k]);
        } else if (!readSampleData(player, in, m, *p.sample, p, fileBytes[k])) {
            return false;
        }
    }
    return true;
}

struct LeftOutSamples {
    int instruments = 0;
    int firstInstrument = 0, firstCount = 0;
};

// How many of an instrument's samples the player's rules keep.
int samplesKept(const Player& player) {
    return switchesOf(player.rules).thirtyTwoSamples ? kXmMaxSamples : 16;
}

// Reads one instrument header and its sample headers; the samples' data is left
// in `pending`.
bool readInstrument(Player& player, Reader& in, XmModule* m, XmInstrument& ins, int i,
                    std::vector<PendingSample>& pending, LeftOutSamples& leftOut) {
    in.place = {Place::kInstrument, i, m->instrumentCount};
    for (auto& slot : ins.samples) slot = &emptySample;
    const int kept = samplesKept(player);
    const std::int64_t start = in.position();
    const std::uint32_t headerSize = in.u32();
    in.skip(23);
    const std::uint16_t count = in.u16();
    ins.sampleCount = std::min<int>(count, kept);
    if (count == 0) {
        in.seekTo(start + headerSize);
        return true;
    }
    // Sample headers are at least their 40 bytes of fields; a larger stated
    // size is honoured and the rest skipped.
    const std::int64_t stride =
        std::max<std::int64_t>(readInstrumentFields(in, ins, headerSize), kSampleHeader);
    in.seekTo(start + headerSize);
    if (count > kept && leftOut.instruments++ == 0) {
        leftOut.firstInstrument = i + 1;
        leftOut.firstCount = count;
    }
    for (int s = 0; s < count; ++s) {
        // A count beyond what the file holds stops at its end.
        if (s >= kept && in.ended) break;
        XmSample scratch{};
        XmSample* sample = nullptr;
        if (s < kept) {
            sample = allocateRecords<XmSample>(player, 1);
            if (!sample) return false;
            ins.samples[s] = sample;
        }
        PendingSample p = readSampleHeader(in, sample ? *sample : scratch, stride);
        p.sample = sample;
        p.instrument = i;
        p.index = s;
        pending.push_back(p);
    }
    return true;
}

bool readInstruments(Player& player, Reader& in, XmModule* m, Layout layout,
                     std::vector<PendingSample>& pending, LeftOutSamples& leftOut) {
    if (m->instrumentCount <= 0) return true;
    XmInstrument* instruments = allocateRecords<XmInstrument>(player, m->instrumentCount);
    m->instruments = instruments;
    if (!instruments) return false;
    for (int i = 0; i < m->instrumentCount; ++i) {
        if (!readInstrument(player, in, m, instruments[i], i, pending, leftOut)) return false;
        // 1.04 stores each instrument's sample data right after its headers.
        if (layout == Layout::kPatternsFirst) {
            if (!readPendingData(player, in, m, pending)) return false;
            pending.clear();
        }
    }
    return true;
}

bool holdsSampleData(const XmModule* m) {
    for (int i = 0; i < m->instrumentCount && m->instruments; ++i) {
        for (int s = 0; s < m->instruments[i].sampleCount; ++s) {
            if (m->instruments[i].samples[s]->length != 0) return true;
        }
    }
    return false;
}

} // namespace

bool readXm(Player& player, XmModule* m, ByteStream* stream, XmReadNotes* notes) {
    if (notes) *notes = XmReadNotes{};
    if (!m || !stream) return recordError(player, MusicError::CannotOpen);
    Reader in{stream, 0};
    streamSeek(stream, 0, kSeekEnd);
    in.size = streamTell(stream);
    in.seekTo(0);
    char signature[17];
    in.quietBytes(signature, 17);
    if (std::memcmp(signature, kSignature, 17) != 0) return recordError(player, MusicError::NotXm);
    m->initialGlobalVolume = 64;

    Header h;
    readHeader(in, m, h);
    char text[sizeof player.errorDetail];
    if (const char* problem = headerProblem(in, m, h, text, sizeof text)) {
        return recordError(player, MusicError::HeaderCut, problem);
    }
    if (h.channels > kMaxChannels) return recordError(player, MusicError::TooManyChannels);
    const Layout layout = layoutOf(h.version);
    in.seekTo(60 + static_cast<std::int64_t>(h.size));
    computePatternSlots(m, h.storedPatterns);
    std::vector<PendingSample> pending;
    LeftOutSamples leftOut;
    bool read = true;
    if (layout == Layout::kInstrumentsFirst) {
        read = readInstruments(player, in, m, layout, pending, leftOut) &&
               readPatterns(player, in, m, h.storedPatterns, layout) &&
               readPendingData(player, in, m, pending);
    } else {
        read = readPatterns(player, in, m, h.storedPatterns, layout) &&
               readInstruments(player, in, m, layout, pending, leftOut);
    }
    if (!read) return recordError(player, MusicError::OutOfMemory);
    if (in.ended && !holdsSampleData(m)) {
        std::snprintf(text, sizeof text, "%s, before any sample data", in.endNote);
        return recordError(player, MusicError::NoSampleData, text);
    }
    if (notes) {
        const int kept = samplesKept(player); // 16 or 32
        std::memcpy(notes->truncation, in.endNote, sizeof in.endNote);
        if (leftOut.instruments > 0) {
            std::snprintf(notes->leftOut, sizeof notes->leftOut,
                          "%d instrument%s more than %d samples (instrument %d has %d); "
                          "samples past the %d%s are left out",
                          leftOut.instruments, leftOut.instruments == 1 ? " has" : "s have", kept,
                          leftOut.firstInstrument, leftOut.firstCount, kept,
                          kept % 10 == 2 ? "nd" : "th");
        }
    }
    return true;
}

const XmPattern* patternAtOrder(const XmModule* m, std::int32_t order) {
    if (!m || !m->patterns || order < 0 || order >= m->songLength) return nullptr;
    std::uint8_t number = m->orders[order];
    if (number >= m->patternSlots) return nullptr;
    return &m->patterns[number];
}

} // namespace tarvo::music
