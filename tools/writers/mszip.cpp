/*
 * Packs a file of at least 16 bytes: its header is copied, the 4 bytes at offset 8 become "tzip"
 * for "txt " or "tzip" input and "bzip" otherwise, and the total unpacked size follows. The rest
 * is split into blocks of 1..32768 bytes, each raw-deflated with the up to 32768 bytes before it
 * as a dictionary. Each block is stored as its unpacked size, its packed size plus 2, "CK", and
 * the packed data. A short file or a deflate failure gives an empty result.
 */
#include "tools/writers/writers.h"

#include <algorithm>
#include <zlib.h>

namespace tarvo::writers {

std::vector<std::uint8_t> packMszip(std::span<const std::uint8_t> file, MszipOptions options) {
    constexpr std::size_t kHeader = 16;
    const std::size_t block = std::clamp<std::size_t>(options.blockSize, 1, 32768);
    if (file.size() < kHeader) return {};
    ByteWriter out;
    out.raw(file.first(kHeader));
    const bool text = std::memcmp(file.data() + 8, "txt ", 4) == 0 ||
                      std::memcmp(file.data() + 8, "tzip", 4) == 0;
    std::memcpy(out.bytes.data() + 8, text ? "tzip" : "bzip", 4);
    out.u32(static_cast<std::uint32_t>(file.size())); // unpacked size, header included

    std::vector<std::uint8_t> packed;
    for (std::size_t at = kHeader; at < file.size(); at += block) {
        const std::size_t n = std::min(block, file.size() - at);
        z_stream z{};
        // Negative window bits produce raw deflate data without a zlib header or checksum.
        if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
        // The unpacked data before this block is its dictionary.
        if (at > kHeader) {
            const std::size_t dict = std::min<std::size_t>(at - kHeader, 32768);
            deflateSetDictionary(&z, file.data() + at - dict, static_cast<uInt>(dict));
        }
        // deflateBound sizes the buffer so that a single Z_FINISH call completes the block.
        packed.resize(deflateBound(&z, static_cast<uLong>(n)));
        z.next_in = const_cast<Bytef*>(file.data() + at);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
        packed.resize(z.total_out);
        deflateEnd(&z);
        if (!done) return {};
        out.u16(static_cast<unsigned>(n));                 // unpacked size of the block
        out.u16(static_cast<unsigned>(2 + packed.size())); // packed size with "CK"
        out.raw("CK");
        out.raw(packed);
    }
    return out.bytes;
}

} // namespace tarvo::writers
