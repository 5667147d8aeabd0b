/*
 * Encodes an 8-bit RGB or 8-bit palette image as a PNG in memory, reusing one deflate stream and
 * two buffers across calls. encode first filters every row into rows_. It then assembles file_ as
 * signature, IHDR, an optional PLTE, a single IDAT and IEND. Each chunk is framed by beginChunk
 * and endChunk with a big-endian length and a CRC over its type and data. The deflate state is set
 * up once in the constructor and reset before each image, and write adds only saving the bytes to
 * a path.
 */
#include "tools/writers/writers.h"

#include <zlib.h>

namespace tarvo::writers {
namespace {

// PNG stores every multi-byte integer big-endian: a width of 1280 (0x500) becomes 00 00 05 00.
void putBig32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Starts a chunk: length and type. Returns where its type begins, for the CRC.
std::size_t beginChunk(std::vector<std::uint8_t>& out, const char* type, std::size_t size) {
    // Reserves 8 bytes, length then type; the returned index skips the length because the CRC
    // covers only type and data.
    const std::size_t at = out.size();
    out.resize(at + 8);
    putBig32(out.data() + at, static_cast<std::uint32_t>(size));
    std::memcpy(out.data() + at + 4, type, 4);
    return at + 4;
}

// Ends a chunk: the CRC of its type and data.
void endChunk(std::vector<std::uint8_t>& out, std::size_t typeAt) {
    // Everything from the type to the current end is checksummed, so a chunk's data must be
    // appended between beginChunk and endChunk.
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    out.resize(out.size() + 4);
    putBig32(out.data() + out.size() - 4, static_cast<std::uint32_t>(crc));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
           std::size_t size) {
    const std::size_t typeAt = beginChunk(out, type, size);
    out.insert(out.end(), data, data + size);
    endChunk(out, typeAt);
}

} // namespace

PngEncoder::PngEncoder(PngOptions options)
    : options_(options), stream_(std::make_unique<z_stream_s>()) {
    // A stream that fails to initialise is dropped, and every later encode then returns an empty
    // span. make_unique value-initialises the stream, so its allocator fields are null and zlib
    // uses its own.
    if (deflateInit(stream_.get(), options_.level) != Z_OK) stream_.reset();
}

PngEncoder::~PngEncoder() {
    if (stream_) deflateEnd(stream_.get());
}

std::span<const std::uint8_t> PngEncoder::encode(const PngImage& image) {
    file_.clear();
    const bool palette = image.indices != nullptr;
    // Rejects both or neither of argb and indices, non-positive sizes, and palettes of 0 or more
    // than 256 entries; file_ was already cleared, so the returned span is empty.
    if (!stream_ || image.width <= 0 || image.height <= 0 || palette == (image.argb != nullptr) ||
        (palette && (image.palette.empty() || image.palette.size() > 256)))
        return {};
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    const bool up = options_.filter == PngFilter::up;

    // 1. The rows, each after its filter-type byte; Up stores the difference from the row
    //    above (0 above the first row).
    const std::size_t rowBytes = width * (palette ? 1 : 3);
    // Each row takes rowBytes plus a leading filter-type byte (2 for Up, 0 for none): a 1280-pixel
    // RGB row is 3841 bytes.
    rows_.resize((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* out = rows_.data() + (rowBytes + 1) * y;
        *out++ = up ? 2 : 0;
        if (palette) {
            const std::uint8_t* row = image.indices + y * width;
            const std::uint8_t* above = up && y > 0 ? row - width : nullptr;
            for (std::size_t x = 0; x < width; ++x)
                out[x] = static_cast<std::uint8_t>(row[x] - (above ? above[x] : 0));
            continue;
        }
        const std::uint32_t* row = image.argb + y * width;
        const std::uint32_t* above = up && y > 0 ? row - width : nullptr;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t c = row[x], a = above ? above[x] : 0u;
            // Truncating the difference of the shifted words keeps its low byte, which is the
            // channel difference modulo 256: red 0x10 under red 0xF0 stores 0x20. Alpha, the top
            // byte, is never written.
            out[3 * x + 0] = static_cast<std::uint8_t>((c >> 16) - (a >> 16));
            out[3 * x + 1] = static_cast<std::uint8_t>((c >> 8) - (a >> 8));
            out[3 * x + 2] = static_cast<std::uint8_t>(c - a);
        }
    }

    // 2. Signature, header, palette.
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file_.assign(signature, signature + 8);
    std::uint8_t header[13] = {};
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;               // bits per channel or index
    header[9] = palette ? 3 : 2; // palette or RGB; then deflate, filtered rows, no interlace
    chunk(file_, "IHDR", header, sizeof header);
    // The palette's 3-byte entries are read as one run of size × 3 bytes.
    if (palette) chunk(file_, "PLTE", image.palette.front().data(), image.palette.size() * 3);

    // 3. The rows deflated in one go straight into the IDAT chunk.
    z_stream_s& z = *stream_;
    if (deflateReset(&z) != Z_OK) return {};
    const std::size_t typeAt = beginChunk(file_, "IDAT", 0);
    const std::size_t dataAt = file_.size();
    // deflateBound is the most output deflate can produce for this input, so a single Z_FINISH
    // call must end the stream; any other result is treated as failure.
    file_.resize(dataAt + deflateBound(&z, static_cast<uLong>(rows_.size())));
    z.next_in = rows_.data();
    z.avail_in = static_cast<uInt>(rows_.size());
    z.next_out = file_.data() + dataAt;
    z.avail_out = static_cast<uInt>(file_.size() - dataAt);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        file_.clear();
        return {};
    }
    file_.resize(dataAt + z.total_out);
    // The IDAT length was written as 0 and is patched here, four bytes before its type, once the
    // compressed size is known.
    putBig32(file_.data() + typeAt - 4, static_cast<std::uint32_t>(z.total_out));
    endChunk(file_, typeAt);
    chunk(file_, "IEND", nullptr, 0);
    return file_;
}

bool PngEncoder::write(const std::string& path, const PngImage& image) {
    const std::span<const std::uint8_t> bytes = encode(image);
    // An encoding failure returns false without touching the file.
    return !bytes.empty() && writeFile(path, bytes);
}

} // namespace tarvo::writers
