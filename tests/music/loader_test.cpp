/*
 * Checks the basic paths of the XM loader. Each test describes a song, writes it to bytes with
 * writeXm, loads the bytes and inspects the resulting XmModule or the refusal reason. The tests
 * cover packed pattern cells, empty pattern slots filled in for the order list, samples that
 * decode to 16-bit frames with 8 guard frames after them, loop fields that get corrected, and
 * header and envelope values that get clamped. They also cover files cut short, and two ways in
 * that skip the test loader: loading into a Player from memory, and a callback that supplies the
 * sample data.
 */
#include "music/byte_source.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/xm_module.h"
#include "tests/music/module_ptr.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvo::music {
namespace {

using namespace test;

LoadedModule load(const std::vector<std::uint8_t>& image) {
    return loadImage(image);
}

// Builds a song with a single pattern whose packed bytes are given directly, so that a test
// controls every byte the loader unpacks. It defaults to one row and one channel.
XmSongDesc onePattern(std::vector<std::uint8_t> packed, std::uint16_t rows = 1,
                      std::uint16_t channels = 1) {
    XmSongDesc s;
    s.channels = channels;
    XmPatternDesc p;
    p.rows = rows;
    p.packed = std::move(packed);
    s.patterns.push_back(p);
    return s;
}

struct CellCase {
    const char* name;
    std::vector<std::uint8_t> packed;
    XmNote expected;
};

class PatternUnpacking : public ::testing::TestWithParam<CellCase> {};

TEST_P(PatternUnpacking, Cell) {
    const CellCase& c = GetParam();
    std::vector<std::uint8_t> packed = c.packed;
    packed.push_back(0x80); // a second, empty cell shows the first consumed its bytes
    // The pattern has two rows of one channel, so cells[0] is the case under test and cells[1] is
    // the trailing 0x80 cell.
    auto m = load(writeXm(onePattern(packed, 2)));
    ASSERT_TRUE(m);
    const XmNote& got = m->patterns[0].cells[0];
    EXPECT_EQ(got.note, c.expected.note);
    EXPECT_EQ(got.instrument, c.expected.instrument);
    EXPECT_EQ(got.volumeColumn, c.expected.volumeColumn);
    EXPECT_EQ(got.effect, c.expected.effect);
    EXPECT_EQ(got.effectParam, c.expected.effectParam);
    const XmNote& second = m->patterns[0].cells[1];
    // All three fields are unsigned, so a zero sum means each one is zero. Any bytes left over
    // from the first cell would have landed in this second cell.
    EXPECT_EQ(second.note + second.instrument + second.effect, 0);
}

// A first byte with the 0x80 bit set is a flag mask: 0x01 note, 0x02 instrument, 0x08 effect, 0x10
// parameter. A first byte without it starts five raw bytes. Note 97 becomes 255 (key off), but 120
// is kept as it stands. Instrument 128 survives and 129 reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PatternUnpacking,
    ::testing::Values(
        CellCase{"EmptyPacked", {0x80}, {0, 0, 0, 0, 0}},
        CellCase{"KeyOff", {0x81, 97}, {255, 0, 0, 0, 0}},
        CellCase{"UnpackedZeroNote", {0, 3, 0x40, 0x0f, 0x06}, {0, 3, 0x40, 15, 6}},
        CellCase{"InstrumentAbove128", {0x82, 129}, {0, 0, 0, 0, 0}},
        CellCase{"Instrument128", {0x82, 128}, {0, 128, 0, 0, 0}},
        CellCase{"SomeFields", {0x80 | 0x01 | 0x08 | 0x10, 49, 0x0c, 0x20}, {49, 0, 0, 12, 32}},
        CellCase{"NoteOutOfRangeKept", {0x81, 120}, {120, 0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(Loader, PatternSlotsCoverTheOrdersInUse) {
    XmSongDesc s;
    s.channels = 2;
    s.songLengthField = 3;
    // With a song length of 3, only orders 0, 5 and 2 count. The highest is 5, so six slots are
    // needed even though the file stores two patterns.
    s.orders = {0, 5, 2, 9}; // entry 3 lies beyond the song and does not count
    s.patterns.resize(2);
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->highestPatternUsed, 6);
    EXPECT_EQ(m->patternSlots, 6);
    // Slots 2 to 5 have no stored pattern. They get 64 empty rows, and cells[127] is the last cell
    // of 64 rows times 2 channels.
    for (int p = 2; p < 6; ++p) {
        EXPECT_EQ(m->patterns[p].rowCount, 64);
        ASSERT_NE(m->patterns[p].cells, nullptr);
        EXPECT_EQ(m->patterns[p].cells[127].note, 0);
    }
}

TEST(Loader, EmptyPatternConsumesOnlyItsHeader) {
    XmSongDesc s;
    s.channels = 1;
    XmPatternDesc empty;
    empty.rows = 4;
    // The pattern has a header but no packed data. Pattern 1's note 50 proves the loader read on
    // from right after that header.
    empty.empty = true;
    XmPatternDesc next;
    next.rows = 1;
    next.packed = {0x81, 50};
    s.patterns = {empty, next};
    s.songLengthField = 2;
    s.orders = {0, 1};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->patterns[0].rowCount, 4);
    EXPECT_EQ(m->patterns[0].cells[3].note, 0);
    EXPECT_EQ(m->patterns[1].cells[0].note, 50);
}

TEST(Loader, InstrumentWithoutSamplesAndTheNextOne) {
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc none;
    // 29 + 11 = 40 stated bytes. The second instrument's 3 frames only come out right if the
    // loader skips exactly that many bytes.
    none.headerSize = 29 + 11; // unusual header size: the next instrument follows it
    s.instruments = {none, simpleInstrument({1, 2, 3})};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->instruments[0].sampleCount, 0);
    // All the slots of a sampleless instrument point at the shared emptySample, never at null.
    for (const XmSample* slot : m->instruments[0].samples) EXPECT_EQ(slot, &emptySample);
    ASSERT_EQ(m->instruments[1].sampleCount, 1);
    EXPECT_EQ(m->instruments[1].samples[0]->length, 3u);
    // 8-bit frames are scaled by 256: the third frame, 3, reads as 768.
    EXPECT_EQ(m->instruments[1].samples[0]->data[2], 3 * 256);
    EXPECT_EQ(m->instruments[1].samples[1], &emptySample);
}

TEST(Loader, SeventeenSamplesAndNoHeadersRefuseTheFile) {
    // The count promises 17 sample headers that the file does not hold.
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    ins.sampleCountField = 17;
    s.instruments = {ins};
    const auto image = writeXm(s);
    const LoadedModule r = load(image);
    // A sample count that promises more than the file holds refuses the whole file. It is not
    // taken as a truncated load: the error is NoSampleData and the reason names the file's own
    // size.
    EXPECT_FALSE(r);
    EXPECT_EQ(lastError(*r.player), MusicError::NoSampleData);
    EXPECT_EQ(r.reason, "the file ends at byte " + std::to_string(image.size()) +
                            ", inside instrument 1 of 1, before any sample data");
}

struct RefusalCase {
    const char* name;
    std::vector<std::uint8_t> image;
    const char* reason;
};

// Writes an otherwise default song whose header states n channels.
std::vector<std::uint8_t> withChannels(std::uint16_t n) {
    XmSongDesc s;
    s.channels = n;
    return writeXm(s);
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NullModuleAndAReason) {
    const LoadedModule r = load(GetParam().image);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, GetParam().reason);
}

// An empty image and a wrong signature get the same reason. A count of 33 and one of 0xffff are
// both refused, while 32 loads in the next test.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        RefusalCase{"Empty", {}, "not an XM module"},
        RefusalCase{"Signature", {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'}, "not an XM module"},
        RefusalCase{"ThirtyThreeChannels", withChannels(33), "more than 32 channels"},
        RefusalCase{"HugeChannelCount", withChannels(0xffff), "more than 32 channels"}),
    [](const auto& info) { return info.param.name; });

TEST(Loader, ThirtyTwoChannelsLoad) {
    EXPECT_TRUE(load(withChannels(32)));
}

struct SampleCase {
    const char* name;
    XmSampleDesc sample;
    std::uint32_t length, loopStart, loopLength;
    std::uint8_t loopType;
};

// The loop start and loop length are given in bytes, as the file stores them. The data bytes are
// all zero.
XmSampleDesc sampleOf(std::size_t bytes, std::uint8_t type, std::uint32_t ls, std::uint32_t ll) {
    XmSampleDesc s;
    s.bytes.assign(bytes, 0);
    s.type = type;
    s.loopStart = ls;
    s.loopLength = ll;
    return s;
}

class SampleLoops : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleLoops, FixedUp) {
    const SampleCase& c = GetParam();
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    ins.samples = {c.sample};
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    const XmSample& smp = *m->instruments[0].samples[0];
    EXPECT_EQ(smp.length, c.length);
    EXPECT_EQ(smp.loopStart, c.loopStart);
    EXPECT_EQ(smp.loopLength, c.loopLength);
    EXPECT_EQ(smp.loopType, c.loopType);
    // Whatever the stored type, every loaded sample holds 16-bit frames.
    EXPECT_EQ(smp.bits, 16);
}

// 0x10 marks 16-bit data, so its byte fields are halved: for example, 1000, 200 and 400 bytes
// become 500, 100 and 200 frames. A sample without a loop gets start 0 and loop length equal to
// the sample length. A loop that runs past the end is shortened (60 + 100 gives a length of 40),
// even when the 32-bit sum 10 + 0xfffffff0 wraps. A start past the end removes the loop.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleLoops,
    ::testing::Values(
        SampleCase{"SixteenBitHalved", sampleOf(1000, 0x11, 200, 400), 500, 100, 200,
                   kXmLoopForward},
        SampleCase{"BothLoopBitsPingPong", sampleOf(100, 0x03, 10, 20), 100, 10, 20,
                   kXmLoopPingPong},
        SampleCase{"ZeroLoopLengthNoLoop", sampleOf(100, 0x01, 10, 0), 100, 0, 100, kXmLoopNone},
        SampleCase{"NoLoopIgnoresLoopFields", sampleOf(100, 0x00, 10, 20), 100, 0, 100,
                   kXmLoopNone},
        SampleCase{"LoopPastEndClamped", sampleOf(100, 0x01, 60, 100), 100, 60, 40, kXmLoopForward},
        SampleCase{"LoopStartPastEnd", sampleOf(100, 0x01, 150, 10), 100, 0, 100, kXmLoopNone},
        SampleCase{"LoopOverflowingSum", sampleOf(100, 0x02, 10, 0xfffffff0u), 100, 10, 90,
                   kXmLoopPingPong}),
    [](const auto& info) { return info.param.name; });

struct DeltaCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool sixteen;
    std::vector<int> frames;
};

class DeltaDecoding : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(DeltaDecoding, Frames) {
    const DeltaCase& c = GetParam();
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    XmSampleDesc smp;
    smp.bytes = c.bytes;
    smp.type = c.sixteen ? 0x10 : 0;
    ins.samples = {smp};
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    const XmSample& got = *m->instruments[0].samples[0];
    ASSERT_EQ(got.length, c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(got.data[i], c.frames[i]) << i;
    // After the data come 8 guard frames, and for a sample without a loop they are zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got.data[got.length + i], 0); // zeroed guard area
}

// The bytes are deltas that add up with wraparound. 127 + 1 wraps to -128, which becomes -32768
// after scaling by 256; 0xff adds -1. The 16-bit deltas are little-endian: 0x0010 then 0xfff0
// gives 16 then 0, and 0x7fff + 1 wraps to -32768.
INSTANTIATE_TEST_SUITE_P(
    Table, DeltaDecoding,
    ::testing::Values(DeltaCase{"EightBit", {1, 1, 1}, false, {256, 512, 768}},
                      DeltaCase{"EightBitWraps", {127, 1}, false, {32512, -32768}},
                      DeltaCase{"EightBitNegative", {0xff, 0xff}, false, {-256, -512}},
                      DeltaCase{"SixteenBit", {0x10, 0x00, 0xf0, 0xff}, true, {16, 0}},
                      DeltaCase{
                          "SixteenBitWraps", {0xff, 0x7f, 0x01, 0x00}, true, {32767, -32768}}),
    [](const auto& info) { return info.param.name; });

TEST(Loader, GuardFrameFollowsTheLoop) {
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    // The three types give a forward loop, a ping-pong loop and no loop, each over frames 1 to 3.
    for (std::uint8_t type : {0x01, 0x02, 0x00}) {
        XmSampleDesc smp;
        smp.bytes = delta8({10, 20, 30, 40, 50, 60});
        smp.type = type;
        smp.loopStart = 1;
        smp.loopLength = 3; // loop end 4
        ins.samples.push_back(smp);
    }
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->instruments[0].samples[0]->data[4], 20 * 256); // forward: frame at loop start
    EXPECT_EQ(m->instruments[0].samples[1]->data[4], 40 * 256); // ping-pong: frame before the end
    EXPECT_EQ(m->instruments[0].samples[2]->data[6], 0);        // none: zero after the data
}

TEST(Loader, OddSixteenBitLengthSkipsTheOddByte) {
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    XmSampleDesc odd;
    // Little-endian 0x00, 0x01 is the single frame 256. Skipping the odd 0x7f byte makes the next
    // sample start at its own delta 5.
    odd.bytes = {0x00, 0x01, 0x7f}; // one frame of 256 and a stray byte
    odd.type = 0x10;
    XmSampleDesc next;
    next.bytes = delta8({5, 6});
    ins.samples = {odd, next};
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->instruments[0].samples[0]->length, 1u);
    EXPECT_EQ(m->instruments[0].samples[0]->data[0], 256);
    EXPECT_EQ(m->instruments[0].samples[1]->data[0], 5 * 256);
    EXPECT_EQ(m->instruments[0].samples[1]->data[1], 6 * 256);
}

TEST(Loader, EnvelopeLimits) {
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins = simpleInstrument({1});
    ins.volume.points = {{0, 64}};
    // A volume envelope switched on with a single point is switched off on load.
    ins.volume.flags = 1; // on, but one point only
    ins.panning.points = {{0, 32}, {4, 200}};
    // A stated count of 13 panning points is held at 12. The value 200 at point 1 reads as 64, as
    // the expectations below show.
    ins.panning.pointCountField = 13;
    ins.panning.flags = 1;
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->instruments[0].volumeEnvelope.flags, 0);
    EXPECT_EQ(m->instruments[0].panningEnvelope.pointCount, 12);
    EXPECT_EQ(m->instruments[0].panningEnvelope.flags, kEnvelopeOn);
    EXPECT_EQ(m->instruments[0].panningEnvelope.points[1].value, 64);
}

TEST(Loader, HeaderLimitsAreClamped) {
    XmSongDesc s;
    // 300 order entries are held at 256, and a bpm of 0 is raised to 32; the 999 set below is held
    // at 255.
    s.songLengthField = 300;
    s.bpm = 0;
    s.patterns.resize(1);
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->songLength, 256);
    EXPECT_EQ(m->defaultBpm, 32);
    s.bpm = 999;
    auto fast = load(writeXm(s));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->defaultBpm, 255);
}

TEST(Loader, TruncatedFileLoadsWhatItHolds) {
    XmSongDesc s;
    s.patterns.resize(1);
    s.instruments = {simpleInstrument(square(64), 0x01, 0, 64), simpleInstrument(square(64))};
    std::vector<std::uint8_t> image = writeXm(s);
    // Cut inside the first sample's data: every field read past the end is zero
    // and the sample keeps only the bytes the file holds.
    image.resize(image.size() - 64 - 40 - 263 - 30);
    auto m = load(image);
    ASSERT_TRUE(m);
    const XmSample& smp = *m->instruments[0].samples[0];
    EXPECT_EQ(smp.length, 34u);
    EXPECT_EQ(smp.loopStart + smp.loopLength, 34u);
    EXPECT_EQ(m->instruments[1].sampleCount, 0);
    // Every prefix of the file loads or is refused without reading out of bounds.
    const std::vector<std::uint8_t> full = writeXm(s);
    // The results are not checked. The loop relies on a sanitizer or a crash to reveal any read
    // past the end of the buffer.
    for (std::size_t n = 0; n < full.size(); n += 7) {
        std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
        load(prefix);
    }
}

TEST(Loader, SampleClaimingMoreThanTheFileIsCut) {
    XmSongDesc s;
    s.patterns.resize(1);
    XmInstrumentDesc ins;
    XmSampleDesc smp;
    smp.bytes = {1, 2, 3, 4};
    // The stated length is close to 2^32, but the file holds 4 bytes, so the sample keeps 4
    // frames.
    smp.lengthField = 0xfffffff0u;
    ins.samples = {smp};
    s.instruments = {ins};
    auto m = load(writeXm(s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->instruments[0].samples[0]->length, 4u);
}

TEST(Loader, MemoryEntryKeepsTheCurrentSong) {
    XmSongDesc s;
    s.patterns.resize(1);
    const auto image = writeXm(s);
    Player player;
    ASSERT_TRUE(
        loadModuleFromMemory(player, image.data(), static_cast<std::int32_t>(image.size())));
    XmModule* song = currentSong(player);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->initialGlobalVolume, 64);
    EXPECT_EQ(song->tickCallback, &replayTick);
    // Freeing the current song also clears the player's current song, as the next line checks.
    EXPECT_TRUE(freeModule(player, song));
    EXPECT_EQ(currentSong(player), nullptr); // never left dangling
    EXPECT_FALSE(freeModule(player, nullptr));
    // A 10-byte image cannot hold the signature, so it is refused as NotXm. The error text matches
    // the reason the Refusals table shows.
    EXPECT_FALSE(loadModuleFromMemory(player, image.data(), 10));
    EXPECT_EQ(lastError(player), MusicError::NotXm);
    EXPECT_STREQ(errorText(player), "not an XM module");
    EXPECT_EQ(currentSong(player), nullptr);
}

// Counts its calls in `user` and supplies a ramp.
void fillWithRamp(void* buffer, std::int32_t byteCount, std::int32_t bits, std::int32_t,
                  std::int32_t, void* user) {
    ++*static_cast<int*>(user);
    auto* b = static_cast<std::uint8_t*>(buffer);
    EXPECT_EQ(bits, 8);
    for (int i = 0; i < byteCount; ++i) b[i] = static_cast<std::uint8_t>(i);
}

TEST(Loader, SampleDataCallbackSuppliesPlainPcm) {
    XmSongDesc s;
    s.patterns.resize(1);
    s.instruments = {simpleInstrument({9, 9, 9, 9})};
    const auto image = writeXm(s);
    int calls = 0;
    const LoadedModule m = loadImage(image, {.sampleData = fillWithRamp, .sampleDataUser = &calls});
    ASSERT_TRUE(m);
    EXPECT_EQ(calls, 1);
    const XmSample& smp = *m->instruments[0].samples[0];
    // The callback's bytes 0, 1, 2, 3 are taken as frames directly, giving 0, 256, 512, 768. Delta
    // decoding would instead have given 0, 1, 3, 6 times 256.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(smp.data[i], i * 256); // not delta-decoded
}

} // namespace
} // namespace tarvo::music
