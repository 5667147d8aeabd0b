// XM modules from tools/writers: where every part lands in the 1.04 layout and in the
// old 1.02/1.03 one, stated header sizes (written as stated, the parts padded or cut to
// them), the reserved byte, the padding of names, and ModPlug ADPCM sample data.
#include "tools/writers/writers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tarvo::writers {
namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}

bool zeros(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (b.at(i) != 0) return false;
    return true;
}

// What the module states; the defaults are the writer's own.
struct Stated {
    std::uint32_t module = 276, instrument = 263, sample = 40, pattern = 0;
};

// Where the parts must land.
struct Where {
    std::size_t pattern, patternData, instrument, sampleHeaders, sampleStride, data;
};

struct LayoutCase {
    const char* name;
    std::uint16_t version;
    Stated stated;
    Where where;
};

// One pattern of 3 rows on one channel holding one cell, and one instrument with two
// samples (3 and 2 bytes of data, the second marked as ADPCM).
XmSongDesc song(const LayoutCase& c) {
    XmSongDesc m;
    m.version = c.version;
    m.headerSize = c.stated.module;
    m.channels = 1;
    m.patterns = {{.rows = 3, .packed = {0x81, 30}, .headerLength = c.stated.pattern}};
    XmInstrumentDesc ins;
    ins.headerSize = c.stated.instrument;
    ins.sampleHeaderSize = c.stated.sample;
    ins.samples = {{.bytes = {1, 2, 3}}, {.bytes = {4, 5}, .reserved = 0xAD}};
    m.instruments = {ins};
    return m;
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class XmLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(XmLayout, PartsLandWhereTheLayoutAndTheStatedSizesPutThem) {
    const LayoutCase& c = GetParam();
    const Where& at = c.where;
    const bool old = c.version < 0x0104;
    const std::vector<std::uint8_t> b = writeXm(song(c));

    EXPECT_EQ(le(b, 58, 2), c.version);
    EXPECT_EQ(le(b, 60, 4), c.stated.module);

    // Pattern header: length, packing type, rows (one byte holding rows - 1 in the old
    // layout), packed size; padded with zeros up to the data.
    EXPECT_EQ(le(b, at.pattern, 4), c.stated.pattern ? c.stated.pattern : old ? 8u : 9u);
    EXPECT_EQ(b.at(at.pattern + 4), 0);
    const std::size_t sizeField = at.pattern + (old ? 6 : 7);
    EXPECT_EQ(old ? b.at(at.pattern + 5) : le(b, at.pattern + 5, 2), old ? 2u : 3u);
    EXPECT_EQ(le(b, sizeField, 2), 2u);
    EXPECT_TRUE(zeros(b, sizeField + 2, at.patternData));
    EXPECT_EQ(b.at(at.patternData), 0x81);
    EXPECT_EQ(b.at(at.patternData + 1), 30);

    EXPECT_EQ(le(b, at.instrument, 4), c.stated.instrument);
    EXPECT_EQ(le(b, at.instrument + 27, 2), 2u); // samples
    if (c.stated.instrument >= 33) {
        EXPECT_EQ(le(b, at.instrument + 29, 4), c.stated.sample);
    }

    // Sample headers: length, ..., reserved byte; each padded to the stride.
    const std::uint32_t lengths[] = {3, 2};
    const std::uint8_t reserved[] = {0, 0xAD};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::size_t h = at.sampleHeaders + k * at.sampleStride;
        EXPECT_EQ(le(b, h, 4), lengths[k]);
        EXPECT_EQ(b.at(h + 17), reserved[k]);
        EXPECT_TRUE(zeros(b, h + 18, h + at.sampleStride)); // the name, then padding
    }

    ASSERT_EQ(b.size(), at.data + 5);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + at.data, b.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

// The module header ends at 60 + its stated size (336 by default); an instrument header
// is 263 bytes by default, a sample header 40.
INSTANTIATE_TEST_SUITE_P(
    Table, XmLayout,
    ::testing::Values(
        // 1.04: each pattern, then each instrument with its sample headers and data.
        LayoutCase{"Version104", 0x0104, {}, {336, 345, 347, 610, 40, 690}},
        // 1.02/1.03: all instrument and sample headers, the patterns, all sample data.
        LayoutCase{"Version102", 0x0102, {}, {679, 687, 336, 599, 40, 689}},
        LayoutCase{"Version103", 0x0103, {}, {679, 687, 336, 599, 40, 689}},
        LayoutCase{
            "ModuleHeaderCutInTheOrders", 0x0104, {.module = 22}, {82, 91, 93, 356, 40, 436}},
        LayoutCase{"ModuleHeaderPadded", 0x0104, {.module = 300}, {360, 369, 371, 634, 40, 714}},
        LayoutCase{
            "InstrumentHeaderPadded", 0x0104, {.instrument = 300}, {336, 345, 347, 647, 40, 727}},
        LayoutCase{"InstrumentHeaderCutAfterTheSampleMap",
                   0x0104,
                   {.instrument = 129},
                   {336, 345, 347, 476, 40, 556}},
        LayoutCase{"SampleHeadersPadded", 0x0104, {.sample = 52}, {336, 345, 347, 610, 52, 714}},
        LayoutCase{"SampleHeadersNeverCut", 0x0104, {.sample = 0}, {336, 345, 347, 610, 40, 690}},
        LayoutCase{"PatternHeaderPadded", 0x0104, {.pattern = 16}, {336, 352, 354, 617, 40, 697}},
        LayoutCase{"PatternHeaderNeverCut", 0x0104, {.pattern = 4}, {336, 345, 347, 610, 40, 690}},
        LayoutCase{"OldLayoutAllPadded",
                   0x0102,
                   {.instrument = 243, .sample = 44, .pattern = 12},
                   {667, 679, 336, 579, 44, 681}}),
    [](const auto& info) { return info.param.name; });

struct AdpcmCase {
    const char* name;
    std::vector<int> table, frames;
    std::vector<std::uint8_t> nibbles; // the bytes after the 16 of the table
};

void PrintTo(const AdpcmCase& c, std::ostream* os) {
    *os << c.name;
}

class XmAdpcm : public ::testing::TestWithParam<AdpcmCase> {};

TEST_P(XmAdpcm, TheTableThenANibblePerFrameLowFirst) {
    const AdpcmCase& c = GetParam();
    const std::vector<std::uint8_t> b = xmAdpcm4(c.frames, c.table);
    ASSERT_EQ(b.size(), 16 + c.nibbles.size());
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(b[i], static_cast<std::uint8_t>(i < c.table.size() ? c.table[i] : 0)) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 16, b.end()), c.nibbles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmAdpcm,
    ::testing::Values(
        // Steps +1, +2, +4, -1, 0: an odd count leaves the last high nibble 0.
        AdpcmCase{"Steps", {0, 1, 2, 4, -1, -2, -4}, {1, 3, 7, 6, 6}, {0x21, 0x43, 0x00}},
        // A frame no delta reaches comes out as the nearest one.
        AdpcmCase{"Nearest", {0, 10, -10}, {4, 6, -30}, {0x10, 0x02}},
        // Deltas past the 16th are left out, missing ones are 0.
        AdpcmCase{"SeventeenDeltas",
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                  {16},
                  {0x0F}},
        AdpcmCase{"NoFrames", {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// The names' fields: each name, then its padding (zeros, or spaces as FastTracker 2
// saves them) to the field's width.
struct NamesCase {
    const char* name;
    bool spacePadded;
    std::uint8_t pad;
};

void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << c.name;
}

class XmNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(XmNames, EachNameThenItsPaddingToTheFieldsWidth) {
    const NamesCase& c = GetParam();
    XmSongDesc m{.name = "song",
                 .tracker = "FastTracker v2.00",
                 .spacePaddedNames = c.spacePadded,
                 .channels = 1,
                 .patterns = {{.rows = 1}}};
    XmInstrumentDesc lead;
    lead.name = "lead";
    lead.samples = {{.bytes = {1}}};
    m.instruments = {lead};
    const std::vector<std::uint8_t> b = writeXm(m);
    struct Field {
        std::size_t at, width;
        std::string text;
    };
    // 1.04 layout: the pattern (9-byte header, 1 packed cell) at 336, the instrument at
    // 346, its sample header at 609.
    const Field fields[] = {
        {17, 20, "song"}, {38, 20, "FastTracker v2.00"}, {350, 22, "lead"}, {609 + 18, 22, ""}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.at);
        std::vector<std::uint8_t> want(f.text.begin(), f.text.end());
        want.resize(f.width, c.pad);
        EXPECT_EQ(
            std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(f.at),
                                      b.begin() + static_cast<std::ptrdiff_t>(f.at + f.width)),
            want);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, XmNames,
                         ::testing::Values(NamesCase{"Zeros", false, 0},
                                           NamesCase{"Spaces", true, ' '}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tarvo::writers
