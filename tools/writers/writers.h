#pragma once
// tarvo writers: the file formats the tools and tests write, one copy each.
//
// Formats
//   ByteWriter      little-endian byte assembly (u8/u16/u32/f32, fixed-width text, patches)
//   writeFile       a whole byte vector to a path
//   PngEncoder      8-bit RGB from 0xAARRGGBB pixels, or 8-bit palette images; one IDAT;
//                   keeps its buffers and deflate state from one image to the next
//   WavWriter       16-bit PCM, written as the samples come; "-" is stdout
//   packMszip       a DirectX .x file in its MSZIP-compressed form ("bzip"/"tzip")
//   writeXm         an XM module: the FastTracker 2 layout of version 0x0104, or the older
//                   one of 1.02/1.03; every count and size field can be overridden, so
//                   tests can build damaged and unusual files; ModPlug ADPCM samples
//
// Usage
//   tarvo::writers::PngEncoder png;                       // fast: Up filter, level 1
//   png.write("frame.png", {.width = 1280, .height = 720, .argb = pixels.data()});
//   tarvo::writers::PngEncoder small({.filter = PngFilter::none, .level = 9});
//
//   tarvo::writers::WavWriter wav;                        // 44.1 kHz stereo by default
//   wav.open("out.wav", {});  wav.write(frames, count);  wav.close();
//
//   auto gear = packMszip(binaryXFile, {});               // one block up to 32 KiB
//   auto song = writeXm(module);
//
// Everything is deterministic: no time stamps, fixed zlib settings, so generated assets
// come out byte for byte the same on every run. Needs zlib only.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct z_stream_s;

namespace tarvo::writers {

// ---------------------------------------------------------------------------- bytes

struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    // The text followed by zero bytes up to `width`; longer text is cut.
    // `text` in `width` bytes, cut or padded with `pad`.
    void fixed(std::string_view text, std::size_t width, char pad = 0) {
        for (std::size_t i = 0; i < width; ++i) u8(i < text.size() ? text[i] : pad);
    }
    void raw(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void raw(std::span<const std::uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    std::size_t size() const { return bytes.size(); }
    // Overwrites a 32-bit field written earlier (sizes known only afterwards).
    void patchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

// The whole file; false (errno set by the C library) when it cannot be written.
bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// ------------------------------------------------------------------------------ PNG

// The row filter every row gets. Up (the difference from the row above) suits rendered
// frames; none suits palette images.
enum class PngFilter { up, none };

struct PngOptions {
    PngFilter filter = PngFilter::up;
    int level = 1; // zlib level: 1 is fastest, 9 smallest
};

// Exactly one of `argb` (width × height pixels, row 0 at the top, alpha dropped) and
// `indices` (width × height palette indices, with `palette`) is set.
struct PngImage {
    int width = 0, height = 0;
    const std::uint32_t* argb = nullptr;
    const std::uint8_t* indices = nullptr;
    std::span<const std::array<std::uint8_t, 3>> palette = {};
};

class PngEncoder {
  public:
    explicit PngEncoder(PngOptions options = {});
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The whole file, valid until the next call; empty when the image is inconsistent.
    std::span<const std::uint8_t> encode(const PngImage& image);
    bool write(const std::string& path, const PngImage& image);

  private:
    PngOptions options_;
    std::vector<std::uint8_t> rows_; // filtered rows, each after its filter-type byte
    std::vector<std::uint8_t> file_; // the PNG being assembled
    std::unique_ptr<z_stream_s> stream_;
};

// ------------------------------------------------------------------------------ WAV

struct WavFormat {
    int sampleRate = 44100;
    int channels = 2; // interleaved, 16-bit signed, first channel first
};

struct WavOpen {
    WavFormat format = {};
    // Frames the header announces while the output cannot seek back (stdout); -1: as
    // many as the format can hold.
    std::int64_t expectedFrames = -1;
};

// The sizes are written into the header on close() when the output can seek.
class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // `path` "-" is stdout. False with errno set when it cannot be opened.
    bool open(const std::string& path, const WavOpen& desc);
    // `frames` × channels samples.
    bool write(const std::int16_t* samples, std::int64_t frames);
    // False when anything failed or the data outgrew the header's 32-bit sizes.
    bool close();

  private:
    void header(std::uint64_t dataBytes);
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    WavFormat format_;
    std::uint64_t dataBytes_ = 0;
};

// ---------------------------------------------------------------------------- MSZIP

struct MszipOptions {
    std::size_t blockSize = 32768; // unpacked bytes per block, at most 32768
};

// `file` is a whole .x file (16-byte header, then the body). The result has the format
// "bzip" (binary) or "tzip" (text) in its header, the unpacked size, then the body cut
// into blocks, each "CK" and raw deflate data with the data before it as dictionary.
std::vector<std::uint8_t> packMszip(std::span<const std::uint8_t> file, MszipOptions options);

// ------------------------------------------------------------------------------- XM

struct XmCell {
    std::uint8_t note = 0; // 1..96, 97 key-off
    std::uint8_t instrument = 0;
    std::uint8_t volumeColumn = 0;
    std::uint8_t effect = 0;
    std::uint8_t effectParam = 0;
};

struct XmPatternDesc {
    std::uint16_t rows = 64;
    std::vector<XmCell> cells = {};        // rows × channels, row-major; missing cells empty
    std::vector<std::uint8_t> packed = {}; // stored instead of cells when not empty
    bool empty = false;                    // packed size 0
    // Stated header length; 0: the layout's own (9, or 8 in the old layout). The header
    // is padded to it, never cut.
    std::uint32_t headerLength = 0;
};

struct XmSampleDesc {
    std::string name = {};
    std::vector<std::uint8_t> bytes;             // as stored: delta-coded (xmDelta8/16)
    std::uint32_t lengthField = UINT32_MAX;      // byte length written; default bytes.size()
    std::uint32_t loopStart = 0, loopLength = 0; // bytes
    std::uint8_t type = 0;                       // bit 0 forward, bit 1 ping-pong, bit 4 16-bit
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::uint8_t reserved = 0; // 0xAD marks ModPlug 4-bit ADPCM data (xmAdpcm4)
};

struct XmEnvelopeDesc {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points; // (tick, value 0..64)
    std::uint8_t pointCountField = 255;                          // default points.size()
    std::uint8_t flags = 0; // bit 0 on, bit 1 sustain, bit 2 loop
    std::uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
};

struct XmInstrumentDesc {
    std::string name = {};
    std::vector<XmSampleDesc> samples;
    std::int32_t sampleCountField = -1; // default samples.size()
    std::uint8_t sampleMap[96] = {};
    XmEnvelopeDesc volume, panning;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::uint16_t fadeout = 0;
    std::uint32_t headerSize = 263; // the header is padded or cut to this size
    // Stated size of each sample header; every one is padded to it, never cut below the
    // 40 bytes of its fields.
    std::uint32_t sampleHeaderSize = 40;
};

struct XmSongDesc {
    std::string name = {}, tracker = {};
    // Names (song, tracker, instruments, samples) padded with spaces, as FastTracker 2
    // saves them; otherwise with zeros.
    bool spacePaddedNames = false;
    // 0x0102 and 0x0103 write the old layout: all instrument and sample headers, then the
    // patterns (8-byte header, one-byte row count holding rows - 1), then all sample data.
    std::uint16_t version = 0x0104;
    // Counted from offset 60; the header is padded or cut to it, the order table with it.
    std::uint32_t headerSize = 276;
    std::int32_t songLengthField = -1; // default orders.size()
    std::uint16_t restart = 0, channels = 2;
    std::int32_t patternCountField = -1; // default patterns.size()
    std::uint16_t flags = 1;             // bit 0: linear frequency table
    std::uint16_t speed = 6, bpm = 125;
    std::vector<std::uint8_t> orders = {0};
    std::vector<XmPatternDesc> patterns = {};
    std::vector<XmInstrumentDesc> instruments = {};
};

std::vector<std::uint8_t> writeXm(const XmSongDesc& module);

// FT2 packing: a cell with all five fields is stored plain, any other cell as a mask
// byte (bit 7 set) followed by the fields present.
std::vector<std::uint8_t> xmPackCells(std::span<const XmCell> cells);
// Delta coding of 8-bit frames, and of 16-bit frames stored little-endian.
std::vector<std::uint8_t> xmDelta8(std::span<const int> frames);
std::vector<std::uint8_t> xmDelta16(std::span<const int> frames);
// ModPlug 4-bit ADPCM of 8-bit frames, for a sample whose reserved byte is 0xAD: the 16
// deltas of `table` (missing ones 0, further ones left out) as bytes, then one nibble per
// frame, low nibble first, choosing the delta that brings the running value (a wrapping
// signed byte) nearest to the frame. Frames no delta reaches come out approximated.
std::vector<std::uint8_t> xmAdpcm4(std::span<const int> frames, std::span<const int> table);

} // namespace tarvo::writers
