/*
 * Memory and file byte sources share one stream interface. installMemorySource or
 * installFileSource fills a ByteSourceState, and openStream gives a ByteStream for streamRead,
 * streamSeek and streamTell until closeStream. Reads deliver only what remains and return 0 for
 * zero or negative counts. Seeks clamp the position into 0..size and ignore unknown modes. Each
 * stream has its own position, and an incomplete function table or a null stream turns every call
 * into a no-op.
 */
#include "music/byte_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace tarvo::music {
namespace {

// Each byte equals its offset, so any delivered byte shows where it was read from.
const std::array<std::uint8_t, 10> kImage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct ReadCase {
    std::int32_t start, count, expected, endPosition;
};

class MemoryReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MemoryReads, DeliverWhatRemains) {
    ByteSourceState source;
    const ReadCase c = GetParam();
    installMemorySource(source, kImage.data(), kImage.size());
    ByteStream* s = openStream(source, 0);
    ASSERT_NE(s, nullptr);
    streamSeek(s, c.start, kSeekSet);
    std::array<std::uint8_t, 16> buf{};
    EXPECT_EQ(streamRead(buf.data(), c.count, s), c.expected);
    EXPECT_EQ(streamTell(s), c.endPosition);
    // Only the bytes actually delivered are compared.
    for (int i = 0; i < c.expected; ++i) EXPECT_EQ(buf[i], kImage[c.start + i]);
    closeStream(s);
}

// For example, starting at 8 and asking for 5 delivers bytes 8 and 9, returns 2 and leaves the
// position at 10.
INSTANTIATE_TEST_SUITE_P(Table, MemoryReads,
                         ::testing::Values(ReadCase{0, 4, 4, 4},    // plain read
                                           ReadCase{6, 4, 4, 10},   // exactly the rest
                                           ReadCase{10, 4, 0, 10},  // at the end
                                           ReadCase{8, 5, 2, 10},   // across the end
                                           ReadCase{3, 0, 0, 3},    // nothing asked
                                           ReadCase{3, -5, 0, 3})); // negative count

struct SeekCase {
    std::int32_t start, offset;
    std::uint8_t mode;
    std::int32_t expected;
};

class MemorySeeks : public ::testing::TestWithParam<SeekCase> {};

TEST_P(MemorySeeks, StayInsideTheImage) {
    const SeekCase c = GetParam();
    // The memory file is built directly at position c.start, bypassing openStream.
    MemoryFile f{10, c.start, kImage.data()};
    memorySeek(&f, c.offset, c.mode);
    EXPECT_EQ(memoryTell(&f), c.expected);
}

// Offsets are applied to the position and then clamped: 5 and -3 from the end give 7, and 5 and 20
// from the current position give 10. INT32_MIN from the end gives 0 and INT32_MAX from the current
// position gives 10, so the extremes clamp rather than wrap. Modes 3 and 0xff leave the position
// at 5.
INSTANTIATE_TEST_SUITE_P(
    Table, MemorySeeks,
    ::testing::Values(SeekCase{5, 2, kSeekSet, 2}, SeekCase{5, 2, kSeekCurrent, 7},
                      SeekCase{5, 0, kSeekEnd, 10},
                      SeekCase{5, 3, kSeekEnd, 10},                            // never past the end
                      SeekCase{5, 20, kSeekCurrent, 10}, SeekCase{5, 1, 3, 5}, // unknown mode
                      SeekCase{5, 1, 0xff, 5}, SeekCase{5, -3, kSeekEnd, 7},
                      SeekCase{5, -1, kSeekSet, 0}, // never before the start
                      SeekCase{5, -100, kSeekCurrent, 0}, SeekCase{5, INT32_MIN, kSeekEnd, 0},
                      SeekCase{5, INT32_MAX, kSeekCurrent, 10}));

TEST(ByteSource, ReadAfterANegativeSeekStartsAtTheFirstByte) {
    ByteSourceState source;
    installMemorySource(source, kImage.data(), kImage.size());
    ByteStream* s = openStream(source, 0);
    // The seek clamps to 0, so the next read gets byte 0.
    streamSeek(s, -1000, kSeekCurrent);
    std::uint8_t b = 0xff;
    EXPECT_EQ(streamRead(&b, 1, s), 1);
    EXPECT_EQ(b, 0);
    closeStream(s);
}

TEST(ByteSource, AHalfTableClearsEverySlot) {
    ByteSourceState source;
    installMemorySource(source, kImage.data(), kImage.size());
    ASSERT_TRUE(byteSourceInstalled(source));
    // A table whose last function is null counts as not installed and clears every slot, so open
    // fails even though the memory functions were given.
    installByteSource(source, memoryOpen, memoryClose, memoryRead, memorySeek, nullptr);
    EXPECT_FALSE(byteSourceInstalled(source));
    EXPECT_EQ(openStream(source, 0), nullptr);
}

TEST(ByteSource, NullStreamIsHarmless) {
    std::uint8_t b = 7;
    // A null stream reads nothing and leaves the buffer untouched.
    EXPECT_EQ(streamRead(&b, 1, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 3, kSeekSet);
    closeStream(nullptr);
    EXPECT_EQ(b, 7);
}

TEST(ByteSource, TwoStreamsKeepTheirOwnPositions) {
    ByteSourceState source;
    installMemorySource(source, kImage.data(), kImage.size());
    ByteStream* a = openStream(source, 0);
    ByteStream* b = openStream(source, 0);
    std::uint8_t x[3];
    streamRead(x, 3, a);
    EXPECT_EQ(streamTell(a), 3);
    EXPECT_EQ(streamTell(b), 0);
    // b is still at 0, so it reads byte 0 even though a has already read three bytes.
    streamRead(x, 1, b);
    EXPECT_EQ(x[0], 0);
    closeStream(a);
    closeStream(b);
}

TEST(ByteSource, FileSourceHasTheSameContract) {
    ByteSourceState source;
    const std::string path = ::testing::TempDir() + "tarvo_byte_source.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kImage.data(), 1, kImage.size(), f);
    std::fclose(f);
    installFileSource(source, path.c_str());
    ByteStream* s = openStream(source, 0);
    ASSERT_NE(s, nullptr);
    std::uint8_t buf[16] = {};
    streamSeek(s, 8, kSeekSet);
    // From position 8 only bytes 8 and 9 remain, so 2 are read and buf[1] is 9.
    EXPECT_EQ(streamRead(buf, 5, s), 2);
    EXPECT_EQ(buf[1], 9);
    EXPECT_EQ(streamTell(s), 10);
    // Seeks on the file source clamp to 0..10, like the memory source.
    streamSeek(s, -50, kSeekCurrent);
    EXPECT_EQ(streamTell(s), 0);
    streamSeek(s, 3, kSeekEnd);
    EXPECT_EQ(streamTell(s), 10);
    closeStream(s);
    // Installing a path that does not exist is accepted, but opening a stream on it gives null.
    installFileSource(source, (path + ".missing").c_str());
    EXPECT_EQ(openStream(source, 0), nullptr);
    std::remove(path.c_str());
}

} // namespace
} // namespace tarvo::music
