// WAV files from tools/writers: the header announces exactly the samples written, in the
// format asked for, and the samples follow it unchanged.
#include "tools/writers/writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarvo::writers {
namespace {

// Reads `bytes` bytes at `at` as a little-endian number, building it from the last byte down:
// bytes 0x2C, 0x01 give 0x012C = 300.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Wav, HeaderAnnouncesWhatWasWritten) {
    struct Case {
        WavFormat format;
        std::int64_t expectedFrames; // what open() is told, not what is written
    };
    const std::int16_t samples[] = {1, -1, 32767, -32768, 256, 7};
    const std::string path = (std::filesystem::temp_directory_path() / "tarvo-wav.wav").string();
    // The expected frame counts (-1, 1000, 0) never match what is written, so the header's sizes
    // must reflect the samples actually written.
    for (const Case& c : {Case{{}, -1}, Case{{.sampleRate = 22050, .channels = 1}, 1000},
                          Case{{.sampleRate = 8000, .channels = 3}, 0}}) {
        WavWriter wav;
        ASSERT_TRUE(wav.open(path, {.format = c.format, .expectedFrames = c.expectedFrames}));
        // Six samples make 6 frames in mono and 2 with three channels. Each case is written in two
        // calls, 3 and 3 or 1 and 1, to check that writes append.
        const std::int64_t frames = 6 / c.format.channels;
        ASSERT_TRUE(wav.write(samples, frames / 2));
        ASSERT_TRUE(wav.write(samples + frames / 2 * c.format.channels, frames - frames / 2));
        ASSERT_TRUE(wav.close());

        const std::vector<std::uint8_t> b = readAll(path);
        const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * c.format.channels * 2);
        // A 44-byte PCM header comes first, then the 16-bit samples. The RIFF size counts
        // everything after the first 8 bytes of the file, hence 36 + data.
        ASSERT_EQ(b.size(), 44 + dataBytes);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le(b, 4, 4), 36 + dataBytes);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le(b, 20, 2), 1u); // PCM
        EXPECT_EQ(le(b, 22, 2), std::uint32_t(c.format.channels));
        EXPECT_EQ(le(b, 24, 4), std::uint32_t(c.format.sampleRate));
        EXPECT_EQ(le(b, 28, 4), std::uint32_t(c.format.sampleRate * c.format.channels * 2));
        EXPECT_EQ(le(b, 32, 2), std::uint32_t(c.format.channels * 2));
        EXPECT_EQ(le(b, 34, 2), 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(le(b, 40, 4), dataBytes);
        for (std::size_t i = 0; i < dataBytes / 2; ++i)
            EXPECT_EQ(static_cast<std::int16_t>(le(b, 44 + 2 * i, 2)), samples[i]) << i;
    }
    std::filesystem::remove(path);
}

TEST(Wav, AnOutputThatCannotBeOpenedIsReported) {
    WavWriter wav;
    // After a failed open, write refuses, and close has nothing to finish, so it succeeds.
    EXPECT_FALSE(wav.open("/nonexistent-dir/x.wav", {}));
    EXPECT_FALSE(wav.write(nullptr, 0));
    EXPECT_TRUE(wav.close());
}

} // namespace
} // namespace tarvo::writers
