#pragma once
// Helpers for writing XM file images in memory with the tools' XM writer
// (tools/writers), for the tests and the fuzz seeds: sample data, a one-sample
// instrument, a square wave and pattern cells. Songs are the writer's own
// XmSongDesc, written with writeXm.
#include <cstdint>
#include <vector>

#include "tools/writers/writers.h"

namespace tarvo::music::test {

// The writer's song records (XmSongDesc, XmPatternDesc, ...) and writeXm.
using namespace tarvo::writers;

// The note number a file stores for a key-off.
inline constexpr std::uint8_t kKeyOffNote = 97;

inline std::vector<std::uint8_t> delta8(const std::vector<int>& frames) {
    return writers::xmDelta8(frames);
}
inline std::vector<std::uint8_t> delta16(const std::vector<int>& frames) {
    return writers::xmDelta16(frames);
}
// 4-bit ADPCM data for a sample whose reserved byte is 0xAD.
inline std::vector<std::uint8_t> adpcm4(const std::vector<int>& frames,
                                        const std::vector<int>& table) {
    return writers::xmAdpcm4(frames, table);
}

// One instrument with one 8-bit sample mapped to every note.
inline XmInstrumentDesc simpleInstrument(std::vector<int> frames, std::uint8_t type = 0,
                                         std::uint32_t loopStart = 0,
                                         std::uint32_t loopLength = 0) {
    XmInstrumentDesc ins;
    XmSampleDesc smp;
    smp.bytes = delta8(frames);
    smp.type = type;
    smp.loopStart = loopStart;
    smp.loopLength = loopLength;
    ins.samples.push_back(smp);
    return ins;
}

// A square wave of `n` frames at amplitude `a`.
inline std::vector<int> square(int n, int a = 100) {
    std::vector<int> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = (i / 8) % 2 ? -a : a;
    return f;
}

inline XmCell cell(std::uint8_t note, std::uint8_t instrument = 0, std::uint8_t volume = 0,
                   std::uint8_t effect = 0, std::uint8_t param = 0) {
    return XmCell{note, instrument, volume, effect, param};
}

} // namespace tarvo::music::test
