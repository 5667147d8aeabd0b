#pragma once
// A 44.1 kHz 16-bit stereo WAV file (or stdout). The sizes in the header are
// written at the end when the output can seek; otherwise the largest sizes.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvo::xmtool {

class WavWriter {
  public:
    ~WavWriter();
    // `path` "-" is stdout. `expectedFrames` fills the header of an output that
    // cannot seek (-1: unknown). False with errno set when it cannot be opened.
    bool open(const std::string& path, std::int64_t expectedFrames);
    bool write(const std::int16_t* frames, std::int64_t count);
    bool close();

  private:
    void header(std::uint64_t dataBytes);
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::uint64_t dataBytes_ = 0;
};

} // namespace tarvo::xmtool
