/*
 * Streams 16-bit PCM into a RIFF/WAVE file or stdout. open writes a 44-byte header with announced
 * sizes, write appends interleaved samples and counts their bytes, and close seeks back to rewrite
 * the header with the true size when the output allows it. The header builder clamps sizes to what
 * the 32-bit RIFF fields can hold.
 */
#include "tools/writers/writers.h"

#include <algorithm>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tarvo::writers {
namespace {

constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu - 36; // RIFF size is 36 + data

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const std::string& path, const WavOpen& desc) {
    // Any earlier output is finished first; stdout is flagged as not owned, so close leaves it
    // open.
    close();
    if (path == "-") {
        file_ = stdout;
        ownsFile_ = false;
#ifdef _WIN32
        // Windows' standard output translates line ends unless told it carries bytes.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        ownsFile_ = true;
        if (!file_) return false;
    }
    format_ = desc.format;
    dataBytes_ = 0;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(format_.channels) * 2;
    // With 1000 expected stereo frames the header announces 4000 data bytes; with -1 it announces
    // the largest size the fields can hold.
    header(desc.expectedFrames >= 0 ? static_cast<std::uint64_t>(desc.expectedFrames) * frameBytes
                                    : kMaxDataBytes);
    return std::ferror(file_) == 0;
}

void WavWriter::header(std::uint64_t dataBytes) {
    // Clamping keeps 36 + data within 32 bits. For 44100 Hz stereo, bytes per second is 176400 and
    // a frame is 4 bytes.
    const auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxDataBytes));
    const auto channels = static_cast<std::uint16_t>(format_.channels);
    const auto rate = static_cast<std::uint32_t>(format_.sampleRate);
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 4, 36 + data);
    put32(h + 16, 16);                                       // format chunk size
    put16(h + 20, 1);                                        // PCM
    put16(h + 22, channels);                                 //
    put32(h + 24, rate);                                     // frames per second
    put32(h + 28, rate * channels * 2);                      // bytes per second
    put16(h + 32, static_cast<std::uint16_t>(channels * 2)); // bytes per frame
    put16(h + 34, 16);                                       // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    std::fwrite(h, 1, sizeof h, file_);
}

bool WavWriter::write(const std::int16_t* samples, std::int64_t frames) {
    // Writing nothing counts as success when a file is open, and as failure when none is.
    if (!file_ || frames <= 0) return file_ != nullptr;
    // WAV is little-endian, as is every machine we build for.
    const std::size_t n = static_cast<std::size_t>(frames) * format_.channels;
    const bool ok = std::fwrite(samples, sizeof(std::int16_t), n, file_) == n;
    dataBytes_ += n * 2;
    return ok;
}

bool WavWriter::close() {
    if (!file_) return true;
    bool ok = std::fflush(file_) == 0;
    // If seeking fails, as on a pipe, the header from open stays and the oversize check below is
    // skipped.
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
        header(dataBytes_);
        ok = std::fflush(file_) == 0 && dataBytes_ <= kMaxDataBytes && ok;
    }
    ok = std::ferror(file_) == 0 && ok;
    if (ownsFile_) ok = std::fclose(file_) == 0 && ok;
    // Clearing file_ makes a second close, such as the destructor's after an explicit one, return
    // true at once.
    file_ = nullptr;
    return ok;
}

} // namespace tarvo::writers
