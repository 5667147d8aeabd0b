/*
 * Encodes an 8-bit palette image as a complete PNG byte stream. writePalettePng packs the header
 * fields and the flattened palette, puts a filter byte of 0 before each row of indices, and
 * deflates the rows with zlib at level 9. It then writes the signature and four chunks through
 * chunk. If compression fails, the whole process exits.
 */
#include "tools/assetgen/png_writer.h"

#include <cstdlib>
#include <string_view>
#include <zlib.h>

#include "tools/assetgen/byte_writer.h"

namespace tarvo::assetgen {

namespace {

void u32be(ByteWriter& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.u8((v >> shift) & 0xFF);
}

// Writes the big-endian length first, then the type and data. The CRC-32 is taken from `start`, so
// it covers the type and data but not the length.
void chunk(ByteWriter& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    u32be(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.raw(type);
    out.raw(data);
    uLong crc = crc32(0, out.bytes.data() + start, static_cast<uInt>(out.size() - start));
    u32be(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::vector<std::uint8_t> writePalettePng(int width, int height,
                                          const std::vector<std::uint8_t>& indices,
                                          const std::vector<std::array<std::uint8_t, 3>>& palette) {
    ByteWriter ihdr;
    u32be(ihdr, width);
    u32be(ihdr, height);
    ihdr.u8(8); // bits per index
    ihdr.u8(3); // palette colour
    ihdr.u8(0); // deflate
    ihdr.u8(0); // adaptive filtering, every row "none" here
    ihdr.u8(0); // not interlaced

    std::vector<std::uint8_t> plte;
    for (const auto& c : palette) plte.insert(plte.end(), c.begin(), c.end());

    std::vector<std::uint8_t> raw;
    // `indices` must hold at least width*height entries, since row y is copied from offset
    // y*width.
    raw.reserve(static_cast<std::size_t>(height) * (width + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), indices.begin() + static_cast<std::ptrdiff_t>(y) * width,
                   indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    }
    // compressBound gives the worst-case size. compress2 overwrites packedSize with the real
    // length, and the buffer is trimmed to that length afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        std::exit(1);
    packed.resize(packedSize);

    ByteWriter out;
    out.raw(std::string_view("\x89PNG\r\n\x1a\n", 8));
    chunk(out, "IHDR", ihdr.bytes);
    chunk(out, "PLTE", plte);
    chunk(out, "IDAT", packed);
    // With empty data, IEND is written with length 0 and a CRC over its type alone.
    chunk(out, "IEND", {});
    return out.bytes;
}

} // namespace tarvo::assetgen
