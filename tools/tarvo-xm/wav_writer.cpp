/*
 * Writes a 16-bit stereo WAV. open emits a 44-byte header sized from the expected frames or, if
 * unknown, from the largest size. write appends samples as they are and counts data bytes. close
 * seeks back and rewrites the header with the counted size; when the seek fails, as on stdout, the
 * header from open stays. The destructor calls close, and a second close returns true.
 */
#include "tools/tarvo-xm/wav_writer.h"

#include <algorithm>

namespace tarvo::xmtool {
namespace {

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

bool WavWriter::open(const std::string& path, std::int64_t expectedFrames) {
    if (path == "-") {
        file_ = stdout;
        ownsFile_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        ownsFile_ = true;
        if (!file_) return false;
    }
    dataBytes_ = 0;
    // Unknown length uses 0xffffffff − 36 so the RIFF size, 36 + data, still fits 32 bits. For
    // example, 44100 expected frames give 176400 data bytes.
    header(expectedFrames >= 0 ? static_cast<std::uint64_t>(expectedFrames) * 4 : 0xffffffffu - 36);
    return std::ferror(file_) == 0;
}

void WavWriter::header(std::uint64_t dataBytes) {
    const std::uint32_t data =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xffffffffu - 36));
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 4, 36 + data);
    put32(h + 16, 16);
    put16(h + 20, 1);         // PCM
    put16(h + 22, 2);         // channels
    put32(h + 24, 44100);     // frames per second
    put32(h + 28, 44100 * 4); // bytes per second
    put16(h + 32, 4);         // block align
    put16(h + 34, 16);        // bits
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    put32(h + 40, data);
    std::fwrite(h, 1, sizeof h, file_);
}

bool WavWriter::write(const std::int16_t* frames, std::int64_t count) {
    // Nothing is written for a zero or negative count; that call reports only whether a file is
    // open.
    if (!file_ || count <= 0) return file_ != nullptr;
    // WAV is little-endian, as is every machine we build for.
    const std::size_t n = static_cast<std::size_t>(count) * 2;
    const bool ok = std::fwrite(frames, sizeof(std::int16_t), n, file_) == n;
    // The byte count is 4 per stereo frame, matching the header's block align.
    dataBytes_ += static_cast<std::uint64_t>(count) * 4;
    return ok;
}

bool WavWriter::close() {
    if (!file_) return true;
    bool ok = std::fflush(file_) == 0;
    // The header is rewritten only when the output can seek back to its start.
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
        header(dataBytes_);
        ok = std::fflush(file_) == 0 && ok;
    }
    ok = std::ferror(file_) == 0 && ok;
    if (ownsFile_) ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

} // namespace tarvo::xmtool
