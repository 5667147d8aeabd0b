// The loader on the layouts and sizes that trackers write: the 1.02/1.03 layout,
// stated header sizes, files cut short, more than 16 samples, ADPCM samples.
#include "music/byte_source.h"
#include "music/xm_module.h"
#include "tests/music/module_ptr.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvo::music {
namespace {

using namespace test;

// loadModule with its notes, as tarvo-xm calls it.
LoadedModule readImage(const std::vector<std::uint8_t>& image) {
    return loadImage(image);
}

// Two patterns (one of 256 rows) and two instruments: two 8-bit samples, one
// looping, and a looping 16-bit one.
XmSongDesc song() {
    XmSongDesc s;
    s.channels = 2;
    // The song plays pattern 1 before pattern 0, so the order entries do not simply count up.
    s.songLengthField = 2;
    s.orders = {1, 0};
    XmPatternDesc a;
    a.rows = 3;
    a.cells = {cell(49, 1, 0x40), cell(0), cell(kKeyOffNote), cell(60, 2, 0, 0xC, 0x20)};
    XmPatternDesc b;
    b.rows = 256;
    b.cells = {cell(13, 2)};
    // 511 empty cells plus the one pushed below make 512 cells: 256 rows times 2 channels.
    b.cells.resize(511);
    b.cells.push_back(cell(96, 1, 0, 0xF, 3)); // the last cell of row 255
    s.patterns = {a, b};
    // The second argument, 0x01, is the sample type that the loader tests read as a forward loop.
    XmInstrumentDesc first = simpleInstrument(square(48), 0x01, 16, 16);
    XmSampleDesc second;
    second.bytes = delta8({5, -5, 5});
    first.samples.push_back(second);
    // Note slot 10 plays the second sample. FieldsPastAShortInstrumentHeaderAreZero checks that
    // this map entry survives.
    first.sampleMap[10] = 1;
    // The second point's value, 32, is what expectSameSong compares, along with the point count.
    first.volume = {{{0, 64}, {10, 32}}, 255, 1, 0, 0, 0};
    first.fadeout = 300;
    XmInstrumentDesc wide;
    XmSampleDesc sixteen;
    sixteen.bytes = delta16({1000, -2000, 3000, -4000});
    // 0x10 marks 16-bit data and 0x02 ping-pong. The loop start of 2 and length of 4 are bytes, so
    // they become frame 1 and a 2-frame loop of this 4-frame (8-byte) sample.
    sixteen.type = 0x12;
    sixteen.loopStart = 2;
    sixteen.loopLength = 4;
    wide.samples = {sixteen};
    s.instruments = {first, wide};
    return s;
}

// Compares everything the layout tests can disturb: every cell of every pattern, and for each
// instrument its sample map, its volume envelope's point count and second point, its fadeout and
// each sample's length, loop and frames.
void expectSameSong(const XmModule& got, const XmModule& want) {
    ASSERT_EQ(got.patternSlots, want.patternSlots);
    for (int p = 0; p < want.patternSlots; ++p) {
        ASSERT_EQ(got.patterns[p].rowCount, want.patterns[p].rowCount) << "pattern " << p;
        // Cells are stored row by row, so a pattern holds rowCount times channelCount of them.
        const int cells = want.patterns[p].rowCount * want.channelCount;
        for (int c = 0; c < cells; ++c) {
            const XmNote& g = got.patterns[p].cells[c];
            const XmNote& w = want.patterns[p].cells[c];
            ASSERT_TRUE(g.note == w.note && g.instrument == w.instrument &&
                        g.volumeColumn == w.volumeColumn && g.effect == w.effect &&
                        g.effectParam == w.effectParam)
                << "pattern " << p << " cell " << c;
        }
    }
    ASSERT_EQ(got.instrumentCount, want.instrumentCount);
    for (int i = 0; i < want.instrumentCount; ++i) {
        const XmInstrument& g = got.instruments[i];
        const XmInstrument& w = want.instruments[i];
        ASSERT_EQ(g.sampleCount, w.sampleCount);
        EXPECT_EQ(0, std::memcmp(g.sampleMap, w.sampleMap, 96));
        EXPECT_EQ(g.volumeEnvelope.pointCount, w.volumeEnvelope.pointCount);
        EXPECT_EQ(g.volumeEnvelope.points[1].value, w.volumeEnvelope.points[1].value);
        EXPECT_EQ(g.fadeout, w.fadeout);
        for (int s = 0; s < w.sampleCount; ++s) {
            const XmSample& gs = *g.samples[s];
            const XmSample& ws = *w.samples[s];
            ASSERT_EQ(gs.length, ws.length) << "instrument " << i << " sample " << s;
            EXPECT_EQ(gs.loopType, ws.loopType);
            EXPECT_EQ(gs.loopStart, ws.loopStart);
            EXPECT_EQ(gs.loopLength, ws.loopLength);
            // The comparison covers the 8 guard frames after each sample as well, since the loader
            // fills them from the loop.
            EXPECT_EQ(0, std::memcmp(gs.data, ws.data, (ws.length + 8) * sizeof(std::int16_t)));
        }
    }
}

// Every variant reads as the plain 1.04 file of the same song.
struct VariantCase {
    const char* name;
    std::uint16_t version;
    // With 0, the builder writes the header length that the chosen version's layout uses; any
    // other value is stated in the file and must be skipped over.
    std::uint32_t patternHeader;    // 0: the layout's own
    std::uint32_t sampleHeader;     // stated sample header size
    std::uint32_t instrumentHeader; // stated instrument header size
};

class SameSong : public ::testing::TestWithParam<VariantCase> {};

// The same song written as a plain 1.04 file serves as the reference. The variant changes only the
// version and the stated header sizes, so any difference in content is a layout mistake.
TEST_P(SameSong, ReadsAsThePlainFile) {
    const VariantCase& c = GetParam();
    LoadedModule plain = readImage(writeXm(song()));
    ASSERT_TRUE(plain.module) << plain.reason;
    XmSongDesc s = song();
    s.version = c.version;
    for (XmPatternDesc& p : s.patterns) p.headerLength = c.patternHeader;
    for (XmInstrumentDesc& ins : s.instruments) {
        ins.sampleHeaderSize = c.sampleHeader;
        ins.headerSize = c.instrumentHeader;
    }
    LoadedModule variant = readImage(writeXm(s));
    ASSERT_TRUE(variant.module) << variant.reason;
    // `truncation` is a C string, and an empty one means the file was read to its end.
    EXPECT_EQ(variant.notes.truncation[0], 0) << variant.notes.truncation;
    expectSameSong(*variant.module, *plain.module);
    EXPECT_EQ(variant.module->patterns[1].rowCount, 256);
}

// Stated sizes above what the loader reads (52, 48, 300, a longer pattern header) must be skipped.
// A stated sample header size of 0 must still load the same song.
INSTANTIATE_TEST_SUITE_P(
    Table, SameSong,
    ::testing::Values(VariantCase{"Version102", 0x0102, 0, 40, 263},
                      VariantCase{"Version103", 0x0103, 0, 40, 263},
                      VariantCase{"Version102AsTrackersWrite", 0x0102, 0, 40, 243},
                      VariantCase{"LongPatternHeader", 0x0104, 16, 40, 263},
                      VariantCase{"LongPatternHeaderOld", 0x0102, 12, 40, 263},
                      VariantCase{"LongSampleHeaders", 0x0104, 0, 52, 263},
                      VariantCase{"LongSampleHeadersOld", 0x0103, 0, 48, 300},
                      VariantCase{"ShortSampleHeaderSizeTakenAs40", 0x0104, 0, 0, 263}),
    [](const auto& info) { return info.param.name; });

TEST(LoaderLayout, FieldsPastAShortInstrumentHeaderAreZero) {
    XmSongDesc s = song();
    // The header ends after the sample map: no envelope, no fadeout.
    s.instruments[0].headerSize = 29 + 4 + 96;
    LoadedModule r = readImage(writeXm(s));
    ASSERT_TRUE(r.module) << r.reason;
    const XmInstrument& ins = r.module->instruments[0];
    EXPECT_EQ(ins.sampleMap[10], 1);
    EXPECT_EQ(ins.volumeEnvelope.pointCount, 0);
    EXPECT_EQ(ins.volumeEnvelope.points[1].value, 0);
    EXPECT_EQ(ins.fadeout, 0);
    // The header size decides where the sample headers start, so both samples are still found and
    // the second one's frame -5 arrives scaled to -1280.
    ASSERT_EQ(ins.sampleCount, 2);
    EXPECT_EQ(ins.samples[1]->length, 3u);
    EXPECT_EQ(ins.samples[1]->data[1], -5 * 256);
}

TEST(LoaderLayout, PackedSizeBoundsThePattern) {
    // The first pattern claims 4 rows but stores one cell: the rest are empty and
    // the next pattern starts right after the stored byte count.
    XmSongDesc s;
    s.channels = 1;
    s.songLengthField = 2;
    s.orders = {0, 1};
    XmPatternDesc cut;
    cut.rows = 4;
    // The flag byte 0x81 carries only a note, 30. The next pattern's 0x83 carries note 50 and
    // instrument 1.
    cut.packed = {0x81, 30};
    XmPatternDesc next;
    next.rows = 1;
    next.packed = {0x83, 50, 1};
    s.patterns = {cut, next};
    s.instruments = {simpleInstrument(square(16))};
    LoadedModule r = readImage(writeXm(s));
    ASSERT_TRUE(r.module) << r.reason;
    EXPECT_EQ(r.module->patterns[0].cells[0].note, 30);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(r.module->patterns[0].cells[c].note, 0);
    EXPECT_EQ(r.module->patterns[1].cells[0].note, 50);
    // The instrument comes after both patterns, so its full 16 frames show the second pattern's
    // packed size was honoured too.
    EXPECT_EQ(r.module->instruments[0].samples[0]->length, 16u);
}

// Takes the image by value and truncates it to its first `size` bytes.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> image, std::size_t size) {
    image.resize(size);
    return image;
}

XmSongDesc withHeaderSize(std::uint32_t headerSize, std::uint16_t songLength) {
    XmSongDesc s = song();
    s.headerSize = headerSize;
    s.songLengthField = songLength;
    // Three order entries, to go with the song length that withHeaderSize sets.
    s.orders = {0, 1, 0};
    return s;
}

struct RefusalCase {
    const char* name;
    std::vector<std::uint8_t> image;
    std::string reason;
};

class HeaderRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HeaderRefusals, SayWhatIsMissing) {
    LoadedModule r = readImage(GetParam().image);
    EXPECT_FALSE(r.module);
    // The reason must match the whole text, since it says where the file ended.
    EXPECT_EQ(r.reason, GetParam().reason);
}

// The song's 1.04 file is 336 bytes of header, then pattern 0 from 336.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderRefusals,
    ::testing::Values(RefusalCase{"SignatureOnly", cut(writeXm(song()), 17),
                                  "the file ends at byte 17, inside its 80-byte module header"},
                      RefusalCase{"CutBeforeTheOrders", cut(writeXm(song()), 79),
                                  "the file ends at byte 79, inside its 80-byte module header"},
                      RefusalCase{"CutInTheOrders", cut(writeXm(song()), 81),
                                  "the file holds 1 of the song's 2 order entries"},
                      RefusalCase{"HeaderSizeBelowTheOrders", writeXm(withHeaderSize(22, 3)),
                                  "the header holds 2 of the song's 3 order entries"},
                      RefusalCase{
                          "CutInTheFirstPattern", cut(writeXm(song()), 340),
                          "the file ends at byte 340, inside pattern 0 (of 2 stored), before any "
                          "sample data"}),
    [](const auto& info) { return info.param.name; });

// A file cut inside its sample data plays what it holds and says where it ended;
// one cut before any sample data is refused with the same place.
TEST(LoaderLayout, CutInTheSampleData) {
    for (const std::uint16_t version : {0x0104, 0x0102}) {
        SCOPED_TRACE(version);
        XmSongDesc s = song();
        s.version = version;
        const auto full = writeXm(s);
        // The second instrument's 8 bytes of 16-bit data lie last in both layouts.
        LoadedModule r = readImage(cut(full, full.size() - 5));
        ASSERT_TRUE(r.module) << r.reason;
        EXPECT_EQ(std::string(r.notes.truncation),
                  "the file ends at byte " + std::to_string(full.size() - 5) +
                      ", inside the data of sample 1 of instrument 2 of 2");
        EXPECT_EQ(r.module->instruments[0].samples[1]->length, 3u);
        EXPECT_EQ(r.module->instruments[1].samples[0]->length, 1u); // 3 bytes: one frame
        // In the 1.04 layout, each instrument's data follows its own headers, so only the old
        // layout has a single point where all sample data begins.
        if (version == 0x0104) continue;
        // In the old layout all sample data comes last.
        const std::size_t dataStart = full.size() - 48 - 3 - 8;
        LoadedModule none = readImage(cut(full, dataStart));
        EXPECT_FALSE(none.module);
        EXPECT_EQ(none.reason, "the file ends at byte " + std::to_string(dataStart) +
                                   ", inside the data of sample 1 of instrument 1 of 2, "
                                   "before any sample data");
    }
}

// An instrument keeps its first 16 samples; the data of the others is passed
// over, so the next instrument is read where it lies.
TEST(LoaderLayout, SamplesPastTheSixteenthAreLeftOut) {
    for (const std::uint16_t version : {0x0104, 0x0103}) {
        SCOPED_TRACE(version);
        XmSongDesc s = song();
        s.version = version;
        XmInstrumentDesc many;
        for (int k = 0; k < 18; ++k) {
            XmSampleDesc smp;
            // Sample k holds k + 1 frames, all of value k, so each kept sample can be identified
            // by its length and first frame.
            smp.bytes = delta8(std::vector<int>(static_cast<std::size_t>(k + 1), k));
            many.samples.push_back(smp);
        }
        // This instrument becomes instrument 2, and the 16-bit instrument moves to index 2.
        s.instruments.insert(s.instruments.begin() + 1, many);
        LoadedModule r = readImage(writeXm(s));
        ASSERT_TRUE(r.module) << r.reason;
        const XmInstrument& ins = r.module->instruments[1];
        ASSERT_EQ(ins.sampleCount, 16);
        EXPECT_EQ(ins.samples[15]->length, 16u);
        EXPECT_EQ(ins.samples[15]->data[0], 15 * 256);
        // The 16-bit sample's frame -2000 can only be read correctly if the data of samples 17 and
        // 18 was skipped.
        const XmSample& after = *r.module->instruments[2].samples[0];
        ASSERT_EQ(after.length, 4u);
        EXPECT_EQ(after.data[1], -2000);
        EXPECT_STREQ(r.notes.leftOut, "1 instrument has more than 16 samples (instrument 2 has "
                                      "18); samples past the 16th are left out");
        EXPECT_EQ(r.notes.truncation[0], 0);
    }
}

// FastTracker 2's rules keep up to 32 samples of an instrument, as later
// trackers write them; past that the rest is passed over in the same way.
TEST(LoaderLayout, FastTracker2RulesKeepUpToThirtyTwoSamples) {
    struct Case {
        int samples, kept;
        const char* leftOut;
    };
    const Case cases[] = {
        {18, 18, ""},
        {32, 32, ""},
        {34, 32,
         "1 instrument has more than 32 samples (instrument 2 has 34); samples past the 32nd "
         "are left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        XmSongDesc s = song();
        XmInstrumentDesc many;
        for (int k = 0; k < c.samples; ++k) {
            XmSampleDesc smp;
            smp.bytes = delta8(std::vector<int>(static_cast<std::size_t>(k + 1), k));
            many.samples.push_back(smp);
        }
        s.instruments.insert(s.instruments.begin() + 1, many);
        const std::vector<std::uint8_t> image = writeXm(s);
        // The rules are set on the player before anything is read. That is why this test installs
        // the image and loads it by hand instead of calling readImage.
        LoadedModule r;
        r.player->rules = ReplayRules::FastTracker2;
        installMemorySource(r.player->source, image.data(),
                            static_cast<std::int32_t>(image.size()));
        const LoadedModule loaded = loadInstalled(std::move(r), {});
        ASSERT_TRUE(loaded.module) << loaded.reason;
        const XmInstrument& ins = loaded.module->instruments[1];
        ASSERT_EQ(ins.sampleCount, c.kept);
        for (int k = 0; k < c.kept; ++k) {
            // Sample k keeps k + 1 frames, and its first frame is k scaled by 256.
            ASSERT_EQ(ins.samples[k]->length, static_cast<std::uint32_t>(k + 1));
            EXPECT_EQ(ins.samples[k]->data[0], k * 256);
        }
        const XmSample& after = *loaded.module->instruments[2].samples[0];
        ASSERT_EQ(after.length, 4u);
        EXPECT_EQ(after.data[1], -2000);
        EXPECT_STREQ(loaded.notes.leftOut, c.leftOut);
    }
}

class SampleVolume : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SampleVolume, HeldAtMostSixtyFour) {
    XmSongDesc s = song();
    s.instruments[0].samples[0].volume = static_cast<std::uint8_t>(GetParam().first);
    LoadedModule r = readImage(writeXm(s));
    ASSERT_TRUE(r.module) << r.reason;
    EXPECT_EQ(r.module->instruments[0].samples[0]->volume, GetParam().second);
}

// Stored volumes above 64 (65 and 255) load as 64; 0 and 64 stay as they are.
INSTANTIATE_TEST_SUITE_P(Table, SampleVolume,
                         ::testing::Values(std::pair{0, 0}, std::pair{64, 64}, std::pair{65, 64},
                                           std::pair{255, 64}));

// 4-bit ADPCM samples (reserved byte 0xAD) decode to their frames, and the
// sample after them is found where its data lies.
TEST(LoaderLayout, AdpcmSamples) {
    const std::vector<int> table = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    // Each frame differs from the one before by one entry of the table, so adpcm4 can encode every
    // step. For example, 1 to 3 is +2 and 0 to -64 is -64.
    const std::vector<int> frames = {0, 1, 3, 7, 15, 31, 63, 62, 60, 56, 48, 32, 0, -64, -128};
    for (const std::uint16_t version : {0x0104, 0x0102}) {
        SCOPED_TRACE(version);
        XmSongDesc s = song();
        s.version = version;
        XmSampleDesc packed;
        packed.bytes = adpcm4(frames, table);
        // The length field states 15 frames, whatever the size of the packed bytes.
        packed.lengthField = static_cast<std::uint32_t>(frames.size());
        packed.reserved = 0xAD;
        // Inserting the sample first means the samples after it are only found if the loader
        // skipped exactly the packed size.
        s.instruments[0].samples.insert(s.instruments[0].samples.begin(), packed);
        LoadedModule r = readImage(writeXm(s));
        ASSERT_TRUE(r.module) << r.reason;
        const XmInstrument& ins = r.module->instruments[0];
        ASSERT_EQ(ins.samples[0]->length, frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(ins.samples[0]->data[i], frames[i] * 256) << "frame " << i;
        }
        EXPECT_EQ(ins.samples[1]->length, 48u);
        // The 48-frame square sample starts at 100, scaled by 256. Sample 2 is the one holding {5,
        // -5, 5}.
        EXPECT_EQ(ins.samples[1]->data[0], 100 * 256);
        EXPECT_EQ(ins.samples[2]->data[1], -5 * 256);
    }
}

} // namespace
} // namespace tarvo::music
