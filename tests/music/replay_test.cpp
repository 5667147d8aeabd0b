/*
 * Drives the replay engine through small in-memory XM songs and checks row timing, jumps and
 * loops, per-tick effects, envelopes, voice hand-over and the period and frequency maths. A test
 * builds a song with the fixture's song() and place(), loads it, advances it with tick() or
 * rowsRead(), then reads module, track or voice fields. Some tests instead set track fields
 * directly and call applyVibrato, applyTremolo or updateVoice. Parameterised suites pair one
 * effect cell with the state it should leave. In these songs a file note of 49 is held as note 48,
 * whose linear period is 4608 (7680 - 48 × 64) and Amiga period 1712.
 */
#include "tests/music/replay_fixture.h"

#include <cmath>

namespace tarvo::music {
namespace {

using namespace test;
using Replay = ReplayFixture;

// Cells of a song with `channels` channels, placed by (row, channel).
std::vector<XmCell> place(std::uint16_t rows, std::uint16_t channels,
                          std::initializer_list<std::tuple<int, int, XmCell>> at) {
    // Cells are row-major: row r, channel c sits at r × channels + c, so a 64-row, 3-channel
    // pattern holds 192 cells. Unplaced cells stay empty.
    std::vector<XmCell> cells(static_cast<std::size_t>(rows) * channels, XmCell{});
    // A later entry for the same (row, channel) overwrites an earlier one.
    for (const auto& [r, c, n] : at) cells[static_cast<std::size_t>(r * channels + c)] = n;
    return cells;
}

// One row of the Fxx table: the parameter, and the speed, bpm and samples per tick the module
// should hold after the first tick.
struct SpeedCase {
    std::uint8_t param;
    std::int32_t speed, bpm, samplesPerTick;
};

class SetSpeed : public Replay, public ::testing::WithParamInterface<SpeedCase> {};

// A single Fxx on row 0; one tick is enough because the row is read on tick 0.
TEST_P(SetSpeed, SetsSpeedOrTempo) {
    const SpeedCase c = GetParam();
    load(song(place(16, 1, {{0, 0, cell(0, 0, 0, 0xF, c.param)}})));
    tick();
    EXPECT_EQ(module->speed, c.speed);
    EXPECT_EQ(module->bpm, c.bpm);
    EXPECT_EQ(module->samplesPerTick, c.samplesPerTick);
}

// Parameters below 0x20 set speed, and 0x20 and up set bpm with the speed left at 6. Samples per
// tick match 44100 × 5 / (2 × bpm) truncated: 125 gives 882, 32 gives 3445, 255 gives 432 and 150
// gives 735. F00 sets speed 0 and keeps bpm 125.
INSTANTIATE_TEST_SUITE_P(Table, SetSpeed,
                         ::testing::Values(SpeedCase{0x00, 0, 125, 882},
                                           SpeedCase{0x1F, 31, 125, 882},
                                           SpeedCase{0x20, 6, 32, 3445},
                                           SpeedCase{0xFF, 6, 255, 432},
                                           SpeedCase{0x96, 6, 150, 735}));

// With speed 0 each tick starts a new row, so four ticks read rows 0 to 3.
TEST_F(Replay, SpeedZeroReadsARowEveryTick) {
    load(song(place(16, 1, {{0, 0, cell(0, 0, 0, 0xF, 0)}})));
    const auto rows = rowsRead(4);
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].second, i);
}

// EE2 repeats row 0 twice more, so at speed 6 the row lasts 6 × (1 + 2) = 18 ticks before tick 0
// comes round again. The loop counts ticks until module->tick wraps to 0.
TEST_F(Replay, PatternDelayStretchesTheRowAndTickEffectsRunOn) {
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0x50, 0xE, 0xE2)}, {1, 0, cell(0, 0, 0x62)}})));
    int ticksInRow0 = 0;
    while (true) {
        tick();
        ++ticksInRow0;
        if (module->tick == 0) break;
    }
    EXPECT_EQ(ticksInRow0, 18);
    // The tick after the delay reads row 1.
    tick();
    EXPECT_EQ(module->row, 1);
}

// At speed 1 each tick reads one row. E60 on row 8 marks the loop start and E62 on row 15 jumps
// back twice, so rows 8 to 15 play three times. That is 16 + 2 × 8 + 16 = 48 reads per pass, and
// two passes show the loop works again when the one-order song starts over.
TEST_F(Replay, PatternLoopPlaysItsRowsThreeTimes) {
    load(song(place(32, 1, {{8, 0, cell(0, 0, 0, 0xE, 0x60)}, {15, 0, cell(0, 0, 0, 0xE, 0x62)}}),
              32, 1, 1));
    const auto rows = rowsRead(32 + 16 + 32 + 16);
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 16; ++r) expected.push_back(r);
        for (int rep = 0; rep < 2; ++rep)
            for (int r = 8; r < 16; ++r) expected.push_back(r);
        for (int r = 16; r < 32; ++r) expected.push_back(r);
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].second, expected[i]) << i;
}

// E61 with no E60 before it loops back to row 0 once, so rows 0 to 3 are followed by 0 and 1.
TEST_F(Replay, PatternLoopWithoutStartGoesToRowZero) {
    load(song(place(8, 1, {{3, 0, cell(0, 0, 0, 0xE, 0x61)}}), 8, 1, 1));
    const auto rows = rowsRead(6);
    const int expected[] = {0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].second, expected[i]);
}

// Bxx (order jump) and Dxx (row break) are placed in channels 0 and 2 of the first row. Order and
// row are where playback should be after the next row is read.
struct JumpCase {
    const char* name;
    XmCell first, third; // channels 0 and 2 of row 0 of order 0
    std::uint16_t restart;
    int order, row;
};

class Jumps : public Replay, public ::testing::WithParamInterface<JumpCase> {};

// Three orders: patterns 0 and 1 have 64 rows and pattern 2 has 16. At speed 1, tick 2 reads the
// row chosen by row 0's jump and break.
TEST_P(Jumps, LaterChannelWins) {
    const JumpCase& c = GetParam();
    XmSongDesc s = song(place(64, 3, {{0, 0, c.first}, {0, 2, c.third}}), 64, 3, 1);
    s.patterns.resize(3);
    s.patterns[1].rows = 64;
    s.patterns[2].rows = 16; // a short pattern
    s.songLengthField = 3;
    s.restart = c.restart;
    s.orders = {0, 1, 2};
    load(s);
    tick(2);
    EXPECT_EQ(module->order, c.order);
    EXPECT_EQ(module->row, c.row);
}

// The Dxx parameter is read as two decimal digits (0x32 gives row 32). Row 64 or past the target
// pattern's length (0x40 into the 16-row pattern) becomes 0, and B07 past the 3-order song gives
// order 0. A break alone moves to the next order.
INSTANTIATE_TEST_SUITE_P(
    Table, Jumps,
    ::testing::Values(
        JumpCase{"BreakThenJump", cell(0, 0, 0, 0xD, 0x00), cell(0, 0, 0, 0xB, 1), 0, 1, 0},
        JumpCase{"JumpThenBreak", cell(0, 0, 0, 0xB, 1), cell(0, 0, 0, 0xD, 0x32), 0, 1, 32},
        JumpCase{"BreakRow64IsZero", cell(0, 0, 0, 0xD, 0x64), XmCell{}, 0, 1, 0},
        JumpCase{"JumpBeyondSongIsZero", cell(0, 0, 0, 0xB, 7), XmCell{}, 0, 0, 0},
        JumpCase{"BreakBeyondShortPattern", cell(0, 0, 0, 0xB, 2), cell(0, 0, 0, 0xD, 0x40), 0, 2,
                 0},
        JumpCase{"BreakIntoShortPattern", cell(0, 0, 0, 0xB, 2), cell(0, 0, 0, 0xD, 0x15), 0, 2,
                 15}),
    [](const auto& info) { return info.param.name; });

// Two orders of two rows at speed 1, so reads 0 to 3 cover both orders and the fifth read follows
// the song end. Restart 1 is inside the song length of 2 and is used; 2 and 9 are not, so playback
// returns to order 0.
TEST_F(Replay, SongEndGoesToTheRestartPositionOrOrderZero) {
    for (std::uint16_t restart : {1, 2, 9}) {
        XmSongDesc s = song({}, 2, 1, 1);
        s.patterns.resize(2);
        s.patterns[1].rows = 2;
        s.songLengthField = 2;
        s.orders = {0, 1};
        s.restart = restart;
        load(s);
        const auto rows = rowsRead(5);
        EXPECT_EQ(rows[4].first, restart < 2 ? restart : 0) << restart;
    }
}

// A single order of 4 rows keeps wrapping to row 0 of order 0: read i lands on row i % 4.
TEST_F(Replay, SongOfLengthOneLoopsForEver) {
    load(song({}, 4, 1, 1));
    const auto rows = rowsRead(12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)], std::make_pair(0, i % 4));
}

// With a song length of 0 the engine stays at order 0 and never gives voice 0 a sample.
TEST_F(Replay, EmptySongAndMissingPatternsReadNothing) {
    XmSongDesc s = song({}, 4, 1, 1);
    s.songLengthField = 0;
    load(s);
    tick(20);
    EXPECT_EQ(module->order, 0);
    EXPECT_EQ(voices()[0].sample, nullptr);
}

// Volume of a voice for channel volume v at full envelope, fade and global volume.
int voiceVolumeFor(int v) {
    // The constant equals 127.5 / 2^34. Full volume 64 gives 64 × 64 × 65536 × 64 = 2^34, which
    // times the constant is 127.5 and truncates to 127. Volume 32 gives 63.75, truncated to 63.
    return static_cast<int>(v * 64.0f * 65536.0f * 64.0f * 7.4214767664670944e-09f);
}

TEST_F(Replay, NoteDelayStartsTheNoteOnItsTick) {
    // ED3 with volume column 0x30 (volume 32): the note waits for tick 3 of the row.
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0x30, 0xE, 0xD3)}})));
    // Ticks 0, 1 and 2 leave voice 0 without a sample.
    for (int t = 0; t < 3; ++t) {
        tick();
        EXPECT_EQ(voices()[0].sample, nullptr) << t;
    }
    tick();
    EXPECT_NE(voices()[0].sample, nullptr);
    EXPECT_EQ(voices()[0].volume, voiceVolumeFor(32));
}

// ED0 means the note never starts at all, rather than starting on tick 0.
TEST_F(Replay, NoteDelayZeroNeverSounds) {
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0, 0xE, 0xD0)}})));
    tick(6);
    EXPECT_EQ(voices()[0].sample, nullptr);
}

// The expected value after each tick is the track's volume plus its per-tick delta, so both set
// and tick-only changes show up.
struct TimingCase {
    const char* name;
    XmCell row0;
    std::vector<int> volumePerTick; // track volume + volumeDelta after ticks 0..5
};

class Timings : public Replay, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(Timings, PerTick) {
    const TimingCase& c = GetParam();
    // Each case is one cell on row 0 at the default speed 6, so the six ticks cover exactly that
    // row.
    load(song(place(16, 1, {{0, 0, c.row0}})));
    for (int t = 0; t < 6; ++t) {
        tick();
        EXPECT_EQ(track().volume + track().volumeDelta,
                  c.volumePerTick[static_cast<std::size_t>(t)])
            << "tick " << t;
    }
}

// EC3 cuts to 0 on tick 3. R72 retriggers every 2 ticks and halves the volume each time (64, 32,
// 16). R02 retriggers without a volume change. T21 is on for 3 ticks and off for 2. A21 slides up
// by 2 from volume 16 and the down nibble is ignored. C70 is clamped to 64. Column 0x62 slides
// down 2 on every tick, while column 0x82 takes 2 off once.
INSTANTIATE_TEST_SUITE_P(
    Table, Timings,
    ::testing::Values(
        TimingCase{"NoteCut3", cell(49, 1, 0, 0xE, 0xC3), {64, 64, 64, 0, 0, 0}},
        TimingCase{"NoteCut0Never", cell(49, 1, 0, 0xE, 0xC0), {64, 64, 64, 64, 64, 64}},
        TimingCase{"Retrig72Halves", cell(49, 1, 0, 0x1B, 0x72), {64, 64, 32, 32, 16, 16}},
        TimingCase{"Retrig02Keeps", cell(49, 1, 0, 0x1B, 0x02), {64, 64, 64, 64, 64, 64}},
        TimingCase{"Tremor21", cell(49, 1, 0, 0x1D, 0x21), {64, 64, 64, 0, 0, 64}},
        TimingCase{
            "VolumeSlideBothNibblesGoesUp", cell(49, 1, 0x20, 0xA, 0x21), {16, 18, 20, 22, 24, 26}},
        TimingCase{"SetVolumeAbove64", cell(49, 1, 0, 0xC, 0x70), {64, 64, 64, 64, 64, 64}},
        TimingCase{"VolumeColumnSlideDown", cell(49, 1, 0x62), {62, 60, 58, 56, 54, 52}},
        TimingCase{"VolumeColumnFineDown", cell(49, 1, 0x82), {62, 62, 62, 62, 62, 62}}),
    [](const auto& info) { return info.param.name; });

// E93 retriggers on ticks 3, 6, ... of the row; each retrigger moves the track to the twin voice
// 32 places up.
TEST_F(Replay, RetriggerRestartsOnItsTicks) {
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0, 0xE, 0x93)}})));
    tick(); // note on voice 0
    EXPECT_EQ(track().voice->index, 0);
    tick(2);
    EXPECT_EQ(track().voice->index, 0);
    tick(); // tick 3: a new trigger, handed to the twin
    EXPECT_EQ(track().voice->index, 32);
    tick(3); // tick 6 is the next row's first tick: no retrigger there
    EXPECT_EQ(track().voice->index, 32);
}

// Speed 1, so row 1's new note comes on the second tick. The track moves to voice 32 and voice 0
// is silenced in place, keeping its sample and position.
TEST_F(Replay, TwinVoiceHandOver) {
    load(song(place(16, 1, {{0, 0, cell(49, 1)}, {1, 0, cell(53, 1)}}), 16, 1, 1));
    tick();
    Voice& first = voices()[0];
    ASSERT_NE(first.sample, nullptr);
    EXPECT_GT(first.volumeLeft, 0);
    // Stands in for the mixer's progress, so the later check shows the old voice's position is
    // left alone.
    first.positionInt = 20; // the mixer would have moved it on
    tick();
    EXPECT_EQ(track().voice, &voices()[32]);
    EXPECT_EQ(first.volumeLeft, 0);
    EXPECT_EQ(first.volumeRight, 0);
    EXPECT_EQ(first.volume, 0);
    EXPECT_NE(first.sample, nullptr); // keeps playing while it fades
    EXPECT_EQ(first.positionInt, 20);
    EXPECT_EQ(voices()[32].index, 32);
    // The twin starts from position 0 with no carried-over output level.
    EXPECT_EQ(voices()[32].positionInt, 0);
    EXPECT_EQ(voices()[32].levelLeft, 0u);
}

// Centre pan is 128, and each side scales the volume 127 by its pan weight over 255. Left is 127 ×
// 127 / 255 = 63 and right is 128 × 127 / 255 = 63 after truncation.
TEST_F(Replay, VolumeFormulaPeaksAt127) {
    load(song(place(16, 1, {{0, 0, cell(49, 1)}})));
    tick();
    const Voice& v = *track().voice;
    EXPECT_EQ(v.volume, 127);
    EXPECT_EQ(v.panning, 128);
    EXPECT_EQ(v.volumeLeft, (127 * 127) / 255);
    EXPECT_EQ(v.volumeRight, (128 * 127) / 255);
}

// 047 cycles every three ticks through 0, +4 and +7 semitones; at 64 linear period units per
// semitone that is 0, 256 and 448.
TEST_F(Replay, ArpeggioPhases) {
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0, 0x0, 0x47)}})));
    const int expected[] = {0, 256, 448, 0, 256, 448};
    for (int t = 0; t < 6; ++t) {
        tick();
        EXPECT_EQ(track().periodDelta, expected[t]) << t;
    }
}

// With the Amiga table (flags 0) the offset is a difference of table periods. On the second tick
// it is the +4 step, from note 48 to note 52.
TEST_F(Replay, ArpeggioAmigaUsesPeriodDifferences) {
    load(song(place(16, 1, {{0, 0, cell(49, 1, 0, 0x0, 0x47)}}), 16, 1, 6, 0));
    tick(2);
    EXPECT_EQ(track().periodDelta, amigaPeriod(52, 0) - amigaPeriod(48, 0));
}

// An arpeggio with parameter 00 leaves the period offset at 0 on every tick.
TEST_F(Replay, ArpeggioZeroDoesNothing) {
    load(song(place(16, 1, {{0, 0, cell(49, 1)}})));
    for (int t = 0; t < 6; ++t) {
        tick();
        EXPECT_EQ(track().periodDelta, 0);
    }
}

struct PortaCase {
    const char* name;
    std::uint16_t flags;
    std::uint8_t effect, param;
    std::int32_t period;
};

class Portamento : public Replay, public ::testing::WithParamInterface<PortaCase> {};

// All 64 rows carry the slide, with note 96 (held as 95) on row 0; 64 rows at speed 6 run the
// slide to its end.
TEST_P(Portamento, Limits) {
    const PortaCase& c = GetParam();
    std::vector<XmCell> cells(64, cell(0, 0, 0, c.effect, c.param));
    cells[0] = cell(96, 1, 0, c.effect, c.param);
    load(song(cells, 64, 1, 6, c.flags));
    tick(6 * 64);
    EXPECT_EQ(track().period, c.period);
}

// Slides up stop at period 56 in both tables. The slide down has no floor: 1600 from 7680 - 64 ×
// 95, plus 64 rows × 5 later ticks × 4 × 255.
INSTANTIATE_TEST_SUITE_P(Table, Portamento,
                         ::testing::Values(PortaCase{"UpStopsAt56Linear", 1, 0x1, 0xff, 56},
                                           PortaCase{"UpStopsAt56Amiga", 0, 0x1, 0xff, 56},
                                           PortaCase{"DownUnlimited", 1, 0x2, 0xff,
                                                     7680 - 64 * 95 + 64 * 5 * 4 * 255}),
                         [](const auto& info) { return info.param.name; });

// Hours of slides drive the period far out; it stays inside the bound (no
// overflow), and the voice sounds as it did at the runaway period.
struct PeriodBoundCase {
    const char* name;
    std::uint16_t flags;
    std::uint8_t effect, param;
    std::int32_t start;
};

class PeriodBound : public Replay, public ::testing::WithParamInterface<PeriodBoundCase> {};

// The note row runs first. Then the period is forced near the int32 limit and the voice step
// recomputed, and three more rows of slides follow.
TEST_P(PeriodBound, SlidesStopAtTheBoundWithTheSameSound) {
    const PeriodBoundCase& c = GetParam();
    std::vector<XmCell> cells(16, cell(0, 0, 0, c.effect, c.param));
    cells[0] = cell(49, 1);
    load(song(cells, 16, 1, 6, c.flags));
    tick(6); // the note's row
    Track& t = track();
    t.period = c.start;
    t.updateFlags = kUpdateFrequency;
    updateVoice(t, nullptr, module);
    const Voice runaway = *t.voice;
    tick(6 * 3);
    // Slides from either end stop at ±kPeriodLimit, and the step equals the one computed at the
    // runaway period.
    EXPECT_EQ(t.period, c.start > 0 ? kPeriodLimit : -kPeriodLimit);
    EXPECT_EQ(t.voice->stepInt, runaway.stepInt);
    EXPECT_EQ(t.voice->stepFrac, runaway.stepFrac);
}

// Starting 100 inside the int32 range, where any unclamped slide would overflow.
constexpr std::int32_t kNearMax = 2147483647 - 100, kNearMin = -2147483647 + 100;

// Coarse (2xx), fine (E1x/E2x) and extra fine (X1x/X2x, effect 0x21) slides in both directions and
// both tables.
INSTANTIATE_TEST_SUITE_P(
    Table, PeriodBound,
    ::testing::Values(PeriodBoundCase{"PortaDownLinear", 1, 0x2, 0xff, kNearMax},
                      PeriodBoundCase{"PortaDownAmiga", 0, 0x2, 0xff, kNearMax},
                      PeriodBoundCase{"FinePortaDown", 1, 0xE, 0x2f, kNearMax},
                      PeriodBoundCase{"ExtraFinePortaDown", 0, 0x21, 0x2f, kNearMax},
                      PeriodBoundCase{"FinePortaUp", 1, 0xE, 0x1f, kNearMin},
                      PeriodBoundCase{"ExtraFinePortaUpAmiga", 0, 0x21, 0x1f, kNearMin}),
    [](const auto& info) { return info.param.name; });

// Row 1 glides from note 48 to note 60, target 3840 = 4608 - 12 × 64, at speed 0x10 = 64 period
// units per later tick. Rows 2 and 3 use 3xx with parameter 0 and reuse that speed.
TEST_F(Replay, TonePortamentoGlidesToTheNoteWithoutRestart) {
    load(song(place(16, 1,
                    {{0, 0, cell(49, 1)},
                     {1, 0, cell(61, 1, 0, 0x3, 0x10)},
                     {2, 0, cell(0, 0, 0, 0x3, 0)},
                     {3, 0, cell(0, 0, 0, 0x3, 0)}})));
    tick(6);
    Voice* voice = track().voice;
    tick();
    // A tone portamento keeps the current voice instead of retriggering the note.
    EXPECT_EQ(track().voice, voice);
    EXPECT_EQ(track().portaTarget, 4608 - 12 * 64);
    tick(5);
    // Five later ticks of row 1 move 5 × 64 toward the target.
    EXPECT_EQ(track().period, 4608 - 5 * 64);
    // Ten more ticks would move 640, past the 448 still left, so the period stops on the target.
    tick(6 * 2);                               // the memory keeps the speed
    EXPECT_EQ(track().period, 4608 - 12 * 64); // never past the target
}

// Both waveform sources give the same result at this point. Position 16 with depth 15 lowers the
// period by 116, and the mirrored position -16 raises it by the same amount.
TEST_F(Replay, VibratoDepth) {
    for (const bool sineTable : {false, true}) {
        load(song({}));
        Track& t = track();
        t.vibratoPos = 16;
        t.vibratoDepth = 15;
        t.waveControl = 0;
        applyVibrato(t, sineTable);
        EXPECT_EQ(t.periodDelta, -116);
        t.vibratoPos = -16;
        applyVibrato(t, sineTable);
        EXPECT_EQ(t.periodDelta, 116);
    }
}

// A step up the wave the two sines part (256 |sin| is 25 there, the table's 255
// sin rounded down 24): a tremolo of depth 13 moves the volume by 5 or by 4.
TEST_F(Replay, TremoloFromTheSineTable) {
    for (const bool sineTable : {false, true}) {
        load(song({}));
        Track& t = track();
        t.volume = 32;
        t.tremoloPos = 1;
        t.tremoloDepth = 13;
        t.waveControl = 0;
        // One call at position 1 with depth 13, once for each source.
        applyTremolo(t, false, sineTable);
        EXPECT_EQ(t.volumeDelta, sineTable ? 4 : 5) << sineTable;
    }
}

// Every pairing of volume (0 to 64), waveform (high nibble of waveControl 0 to 3) and source is
// stepped 64 times at full depth and speed 7. The volume plus its delta must stay within 0..64.
TEST_F(Replay, TremoloStaysInsideTheVolumeRange) {
    for (const bool sineTable : {false, true})
        for (int volume : {0, 10, 60, 64}) {
            load(song({}));
            Track& t = track();
            t.volume = volume;
            t.tremoloDepth = 15;
            t.tremoloSpeed = 7;
            for (std::uint8_t wave : {0x00, 0x10, 0x20, 0x30}) {
                t.waveControl = wave;
                for (int k = 0; k < 64; ++k) {
                    applyTremolo(t, false, sineTable);
                    EXPECT_GE(t.volume + t.volumeDelta, 0);
                    EXPECT_LE(t.volume + t.volumeDelta, 64);
                }
            }
        }
}

// G3E sets global volume 62. H10 slides it up by 1 on each of the 5 later ticks, which would reach
// 67 and is capped at 64. H00 on row 2 keeps it at 64.
TEST_F(Replay, GlobalVolumeSlide) {
    XmSongDesc s = song(place(16, 1,
                              {{0, 0, cell(49, 1, 0, 0x10, 0x3E)},
                               {1, 0, cell(0, 0, 0, 0x11, 0x10)},
                               {2, 0, cell(0, 0, 0, 0x11, 0x00)}}));
    load(s);
    tick(6);
    EXPECT_EQ(module->globalVolume, 62);
    tick(6);
    EXPECT_EQ(module->globalVolume, 64); // +1 per later tick, capped
    tick(6);
    EXPECT_EQ(module->globalVolume, 64);
}

class Envelopes : public Replay {
  protected:
    // Replaces the song's single instrument's volume envelope before loading.
    void loadEnvelope(XmEnvelopeDesc env, std::vector<XmCell> cells) {
        XmSongDesc s = song(std::move(cells));
        s.instruments[0].volume = std::move(env);
        load(s);
    }
    // Records the track's volume envelope value after each tick.
    std::vector<int> volumes(int ticks) {
        std::vector<int> out;
        for (int i = 0; i < ticks; ++i) {
            tick();
            out.push_back(track().volEnvVolume);
        }
        return out;
    }
};

// Points (0, 64), (10, 32), (20, 32), interpolated and truncated: tick 1 gives 64 - 3.2 = 60.8,
// shown as 60. The envelope reports done only once it has passed the last point at 20, on the 21st
// tick.
TEST_F(Envelopes, LinearSegments) {
    loadEnvelope({{{0, 64}, {10, 32}, {20, 32}}, 255, 1}, place(16, 1, {{0, 0, cell(49, 1)}}));
    const std::vector<int> expected = {64, 60, 57, 54, 51, 48, 44, 41, 38, 35, 32, 32};
    EXPECT_EQ(volumes(12), expected);
    tick(8);
    EXPECT_FALSE(track().volEnvDone);
    tick();
    EXPECT_TRUE(track().volEnvDone);
}

// Lxx with parameter 5 starts the envelope at position 5, giving 64 - 16 = 48.
TEST_F(Envelopes, SetPositionL05) {
    loadEnvelope({{{0, 64}, {10, 32}, {20, 32}}, 255, 1},
                 place(16, 1, {{0, 0, cell(49, 1, 0, 0x15, 5)}}));
    const std::vector<int> expected = {48, 44, 41, 38, 35, 32, 32};
    EXPECT_EQ(volumes(7), expected);
}

// Sustain at point 1 (value 32 at position 2) holds through row 1. The key-off note on row 2 (tick
// 12) lets the envelope go on to 16 and then 0.
TEST_F(Envelopes, SustainHoldsUntilKeyOff) {
    loadEnvelope({{{0, 64}, {2, 32}, {4, 0}}, 255, 1 | 2, 1},
                 place(16, 1, {{0, 0, cell(49, 1)}, {2, 0, cell(kKeyOffNote)}}));
    const std::vector<int> expected = {64, 48, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 16, 0};
    EXPECT_EQ(volumes(15), expected);
}

TEST_F(Envelopes, LoopEndingOnTheLastPointNeverEnds) {
    // The loop runs from point 0 to point 1, the last point, so the envelope keeps cycling and
    // never reports done. Tick 4 is back at 64.
    loadEnvelope({{{0, 64}, {4, 0}}, 255, 1 | 4, 0, 0, 1}, place(16, 1, {{0, 0, cell(49, 1)}}));
    const auto v = volumes(60);
    EXPECT_FALSE(track().volEnvDone);
    EXPECT_EQ(v[4], 64); // back at the loop start
}

// Sustain and loop indices far past the three points, with points out of order; values must still
// stay within 0..64.
TEST_F(Envelopes, DamagedLoopPointsStayInsideThePoints) {
    loadEnvelope({{{0, 64}, {4, 0}, {2, 64}}, 255, 1 | 2 | 4, 200, 250, 2},
                 place(16, 1, {{0, 0, cell(49, 1)}}));
    for (int v : volumes(200)) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 64);
    }
}

TEST_F(Envelopes, KeyOffWithoutEnvelopeCutsAndFades) {
    // Key-off effect on row 1 with fadeout 0x800 and no envelope enabled. After row 1's first tick
    // the envelope value drops to 0 and the voice is silent. The fade has taken one step of 2 ×
    // 0x800 = 0x1000 from 65536.
    XmSongDesc s = song(place(16, 1, {{0, 0, cell(49, 1)}, {1, 0, cell(0, 0, 0, 0x14, 0x33)}}));
    s.instruments[0].fadeout = 0x800;
    load(s);
    tick(6);
    EXPECT_EQ(track().volEnvVolume, 64);
    tick();
    EXPECT_TRUE(track().keyOff);
    EXPECT_EQ(track().volEnvVolume, 0);
    EXPECT_EQ(track().fadeVolume, 65536 - 0x1000);
    EXPECT_EQ(track().voice->volume, 0);
}

// Square auto-vibrato with depth 8 and sweep 4 ramps up over four ticks, 8 × t / 4, and then holds
// at 8.
TEST_F(Replay, AutoVibratoSweep) {
    XmSongDesc s = song(place(16, 1, {{0, 0, cell(49, 1)}}));
    s.instruments[0].vibratoType = 1; // square: +64
    s.instruments[0].vibratoDepth = 8;
    s.instruments[0].vibratoSweep = 4;
    load(s);
    const int expected[] = {0, 2, 4, 6, 8, 8};
    for (int t = 0; t < 6; ++t) {
        tick();
        EXPECT_EQ(track().periodDelta, expected[t]) << t;
    }
}

TEST_F(Replay, SampleOffsetWaitsForTheNextNote) {
    // 901 on a row with no note only stores an offset of 1 × 256. The note on row 1 starts from
    // it; the sample is 600 frames long, so 256 lies inside it.
    XmSongDesc s = song(place(16, 1, {{0, 0, cell(0, 0, 0, 0x9, 0x01)}, {1, 0, cell(49, 1)}}));
    s.instruments[0] = simpleInstrument(square(600), 0x01, 0, 600);
    load(s);
    tick(6);
    EXPECT_EQ(voices()[0].startOffset, 256u);
    tick();
    EXPECT_EQ(track().voice->positionInt, 256);
}

TEST_F(Replay, SampleOffsetPastTheEndRewinds) {
    // 910 asks for 4096 frames into a 64-frame sample while the note plays. The voice is not
    // restarted and its position rewinds to 0.
    load(song(place(16, 1, {{0, 0, cell(49, 1)}, {1, 0, cell(0, 0, 0, 0x9, 0x10)}})));
    tick(6);
    Voice* v = track().voice;
    v->positionInt = 30;
    tick();
    EXPECT_EQ(track().voice, v); // not retriggered
    EXPECT_EQ(v->positionInt, 0);
    EXPECT_NE(v->sample, nullptr);
}

// E5x: the next note of the same sample on that track takes the finetune; the
// song is never written, so other tracks keep the sample's own.
TEST_F(Replay, FinetuneEffectHoldsForItsOwnTrackOnly) {
    // Amiga table at speed 1. E57 on channel 0 row 0 gives finetune 7 to that track's next note on
    // row 1; channel 1's note on row 1 uses the sample's finetune 0.
    load(song(
        place(16, 2, {{0, 0, cell(49, 1, 0, 0xE, 0x57)}, {1, 0, cell(49, 1)}, {1, 1, cell(49, 1)}}),
        16, 2, 1, 0));
    tick(2);
    EXPECT_EQ(module->instruments[0].samples[0]->finetune, 0);
    EXPECT_EQ(track(0).notePeriod, amigaPeriod(48, 7));
    EXPECT_EQ(track(1).notePeriod, amigaPeriod(48, 0));
}

TEST_F(Replay, NoteWithoutInstrumentOnAFreshChannelIsSilent) {
    // A note with no instrument on a channel that never had one leaves the voice at volume 0.
    load(song(place(16, 1, {{0, 0, cell(49)}})));
    tick();
    EXPECT_EQ(track().voice->volume, 0);
}

TEST_F(Replay, OutOfRangeNotesAndInstrumentsAreIgnored) {
    // Speed 1, so tick 3 has read all three rows. Row 0 (note 120, instrument 99) and row 1 (note
    // 200) change nothing the test reads. Row 2's instrument 128 and note 49 are held zero-based
    // as 127 and 48, so the sample map entry of 200 does not stop them.
    XmSongDesc s =
        song(place(16, 1, {{0, 0, cell(120, 99)}, {1, 0, cell(200, 1)}, {2, 0, cell(49, 128)}}), 16,
             1, 1);
    s.instruments[0].sampleMap[0] = 200; // an entry past the 16 slots
    load(s);
    tick(3);
    EXPECT_EQ(track().instrument, 127);
    EXPECT_EQ(track().note, 48);
}

struct PeriodCase {
    int note, finetune, period;
};

class AmigaPeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(AmigaPeriods, Table) {
    EXPECT_EQ(amigaPeriod(GetParam().note, GetParam().finetune), GetParam().period);
}

// Each 12 notes down doubles the period (note 12 is 1712 × 8 and note 0 is 1712 × 16), and note 60
// halves it to 856. A finetune of ±128 shifts by about a semitone: 1712 × 2^(1/12) ≈ 1813.
INSTANTIATE_TEST_SUITE_P(Table, AmigaPeriods,
                         ::testing::Values(PeriodCase{48, 0, 1712}, PeriodCase{48, 127, 1616},
                                           PeriodCase{48, -128, 1813}, PeriodCase{48, 64, 1664},
                                           PeriodCase{0, 0, 27392}, PeriodCase{12, 0, 13696},
                                           PeriodCase{60, 0, 856}, PeriodCase{95, 0, 113},
                                           PeriodCase{0, -128, 28930}));

TEST_F(Replay, FrequenciesOfC4) {
    for (std::uint16_t flags : {0, 1}) {
        load(song(place(16, 1, {{0, 0, cell(49, 1)}}), 16, 1, 6, flags));
        tick();
        const Voice& v = *track().voice;
        // The step is a 32.32 fixed-point increment per output frame at 44100 Hz, so step × 44100
        // is the note's rate in Hz.
        const std::uint64_t hz = static_cast<std::uint64_t>(v.stepInt) * 44100 +
                                 ((static_cast<std::uint64_t>(v.stepFrac) * 44100) >> 32);
        // Note 48 plays near 8363 Hz in the linear table and 8362 Hz in the Amiga table, within 1
        // Hz.
        EXPECT_NEAR(static_cast<double>(hz), flags ? 8363.0 : 8362.0, 1.0);
        EXPECT_EQ(track().period, flags ? 4608 : 1712);
    }
}

TEST_F(Replay, LinearFrequencyIsBoundedForRunawayPeriods) {
    load(song({}));
    Track& t = track();
    // A huge negative linear period saturates the step at 14317056 / 44100 = 324 whole frames per
    // output frame.
    t.period = -2000000000;
    t.updateFlags = kUpdateFrequency;
    updateVoice(t, &emptySample, module);
    EXPECT_EQ(t.voice->stepInt, 14317056 / 44100);
    t.period = 0;
    t.periodDelta = 0;
    const std::int32_t before = t.voice->stepInt;
    t.updateFlags = kUpdateFrequency;
    updateVoice(t, &emptySample, module); // period 0: the step is left alone
    EXPECT_EQ(t.voice->stepInt, before);
}

} // namespace
} // namespace tarvo::music
