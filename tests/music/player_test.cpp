// Players side by side, and a player's start when memory or the thread fails.
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace tarvo::music {
namespace {

using namespace test;

// Two songs that share nothing: other channels, speeds, tables, loops, effects.
XmSongDesc arpeggioSong() {
    XmSongDesc s;
    s.channels = 3;
    s.speed = 4;
    s.flags = 1;
    XmPatternDesc p;
    p.rows = 16;
    for (int r = 0; r < 16; ++r) {
        p.cells.push_back(cell(static_cast<std::uint8_t>(40 + r % 5), 1, 0, 0x0, 0x37));
        p.cells.push_back(r % 4 == 0 ? cell(52, 1, 0x30, 0x4, 0x46) : cell(0, 0, 0, 0xA, 0x02));
        p.cells.push_back(r % 3 == 0 ? cell(28, 1, 0, 0x8, static_cast<std::uint8_t>(r * 16))
                                     : cell(0, 0, 0, 0x1, 0x03));
    }
    s.patterns = {p};
    s.instruments = {simpleInstrument(square(128, 70), 0x02, 16, 100)};
    return s;
}

XmSongDesc slideSong() {
    XmSongDesc s;
    s.channels = 2;
    s.speed = 6;
    s.bpm = 150;
    s.flags = 0; // Amiga table
    XmPatternDesc p;
    p.rows = 8;
    for (int r = 0; r < 8; ++r) {
        p.cells.push_back(r % 2 == 0 ? cell(static_cast<std::uint8_t>(30 + r), 1, 0, 0x3, 0x20)
                                     : cell(0, 0, 0, 0x5, 0x04));
        p.cells.push_back(cell(static_cast<std::uint8_t>(60 - r), 1, 0x40, 0x7, 0x58));
    }
    s.patterns = {p};
    s.instruments = {simpleInstrument(square(300, 30), 0x01, 0, 300)};
    return s;
}

XmModule* load(Player& player, const std::vector<std::uint8_t>& image) {
    installMemorySource(player.source, image.data(), static_cast<std::int32_t>(image.size()));
    XmModule* m = loadModule(player);
    EXPECT_NE(m, nullptr) << errorText(player);
    return m;
}

constexpr std::int64_t kFrames = 3 * kSampleRate;

std::vector<std::int16_t> renderAlone(const std::vector<std::uint8_t>& image) {
    Player player;
    XmModule* m = load(player, image);
    OfflineRenderer r{player};
    EXPECT_TRUE(r.start(m));
    std::vector<std::int16_t> out(2 * kFrames);
    r.render(out.data(), kFrames);
    r.stop();
    freeModule(player, m);
    return out;
}

TEST(Players, TwoSongsRenderedAtOnceSoundAsEachAlone) {
    const auto imageA = writeXm(arpeggioSong()), imageB = writeXm(slideSong());
    const auto aloneA = renderAlone(imageA), aloneB = renderAlone(imageB);
    ASSERT_NE(aloneA, aloneB);

    Player a, b;
    XmModule* songA = load(a, imageA);
    XmModule* songB = load(b, imageB);
    OfflineRenderer ra{a}, rb{b};
    ASSERT_TRUE(ra.start(songA));
    ASSERT_TRUE(rb.start(songB));
    std::vector<std::int16_t> outA(2 * kFrames), outB(2 * kFrames);
    // Uneven pieces, one song after the other, so blocks and ticks of the two
    // interleave.
    for (std::int64_t at = 0, k = 0; at < kFrames; ++k) {
        const std::int64_t n = std::min<std::int64_t>(framesForVideoFrame(k, 60), kFrames - at);
        ra.render(outA.data() + 2 * at, n);
        rb.render(outB.data() + 2 * at, n);
        at += n;
    }
    EXPECT_EQ(outA, aloneA);
    EXPECT_EQ(outB, aloneB);
    ra.stop();
    rb.stop();
    freeModule(a, songA);
    freeModule(b, songB);
}

// Each player keeps its own song, playback and errors: a refusal, a free and a
// stop on one leave the other playing.
TEST(Players, SongsErrorsAndStopsStayWithTheirPlayer) {
    const auto imageA = writeXm(arpeggioSong()), imageB = writeXm(slideSong());
    Player a, b;
    ASSERT_TRUE(loadModuleFromMemory(a, imageA.data(), static_cast<std::int32_t>(imageA.size())));
    ASSERT_TRUE(loadModuleFromMemory(b, imageB.data(), static_cast<std::int32_t>(imageB.size())));
    EXPECT_NE(currentSong(a), currentSong(b));
    OfflineRenderer ra{a}, rb{b};
    ASSERT_TRUE(ra.start(currentSong(a)));
    ASSERT_TRUE(rb.start(currentSong(b)));

    const std::uint8_t notXm[] = {'E', 'x', 't'};
    installMemorySource(b.source, notXm, sizeof notXm);
    EXPECT_EQ(loadModule(b), nullptr);
    EXPECT_EQ(lastError(b), MusicError::NotXm);
    EXPECT_EQ(lastError(a), MusicError::None);

    EXPECT_TRUE(freeModule(b, currentSong(b))); // stops b's playback
    EXPECT_EQ(playingModule(b), nullptr);
    EXPECT_EQ(playingModule(a), currentSong(a));
    std::vector<std::int16_t> out(2 * 4410);
    ra.render(out.data(), 4410);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }));
}

// A real-time device that plays nothing by itself: its position stays at 0.
class StillDevice final : public audio::RingDevice {
  public:
    bool open(const audio::RingFormat&) override { return true; }
    void play(const std::int16_t* ring, std::uint32_t) override { ring_ = ring; }
    std::uint64_t playedBytes() override { return 0; }
    void reset() override { ring_ = nullptr; }
    void close() override {}
    const std::int16_t* ring_ = nullptr;
};

struct CountingAllocator {
    int allowed = 1 << 30; // allocations that succeed before the rest fail
    int live = 0;
    static void* allocate(std::size_t bytes, void* user) {
        auto* self = static_cast<CountingAllocator*>(user);
        if (self->allowed-- <= 0) return nullptr;
        ++self->live;
        return std::calloc(1, bytes);
    }
    static void release(void* memory, void* user) {
        --static_cast<CountingAllocator*>(user)->live;
        std::free(memory);
    }
};

class StartFailures : public ::testing::TestWithParam<int> {};

// The ring or the mix buffer cannot be had: a refusal, nothing left playing,
// nothing of the start left allocated.
TEST_P(StartFailures, AllocationRefusedIsAStartRefusal) {
    CountingAllocator counter;
    StillDevice device;
    Player player{
        {.device = &device,
         .allocator = {CountingAllocator::allocate, CountingAllocator::release, &counter}}};
    XmModule* m = load(player, writeXm(slideSong()));
    const int song = counter.live;
    EXPECT_GT(song, 0); // the song's records come from the player's allocator too
    counter.allowed = GetParam();
    EXPECT_FALSE(startPlayback(player, m));
    EXPECT_EQ(lastError(player), MusicError::OutOfMemory);
    EXPECT_STREQ(errorText(player), "out of memory");
    EXPECT_EQ(playingModule(player), nullptr);
    EXPECT_EQ(outputRing(player), nullptr);
    EXPECT_EQ(device.ring_, nullptr);
    EXPECT_EQ(counter.live, song);
    // With memory again the same player starts.
    counter.allowed = 2;
    EXPECT_TRUE(startPlayback(player, m));
    EXPECT_EQ(lastError(player), MusicError::None);
    freeModule(player, m);
    EXPECT_EQ(counter.live, 0);
}

INSTANTIATE_TEST_SUITE_P(AllocationsBeforeTheFailure, StartFailures, ::testing::Values(0, 1));

// Every allocation of a load, refused in turn: the load fails with "out of
// memory" and gives back all it took.
TEST(Players, LoadRefusedMemoryGivesEverythingBack) {
    const auto image = writeXm(slideSong());
    CountingAllocator counter;
    {
        Player player{
            {.allocator = {CountingAllocator::allocate, CountingAllocator::release, &counter}}};
        XmModule* m = load(player, image);
        ASSERT_NE(m, nullptr);
        freeModule(player, m);
    }
    const int needed = (1 << 30) - counter.allowed;
    ASSERT_GT(needed, 3); // record, pattern table, cells, instruments, samples ...
    for (int allowed = 0; allowed < needed; ++allowed) {
        SCOPED_TRACE(allowed);
        CountingAllocator limited{allowed};
        Player player{
            {.allocator = {CountingAllocator::allocate, CountingAllocator::release, &limited}}};
        installMemorySource(player.source, image.data(), static_cast<std::int32_t>(image.size()));
        EXPECT_EQ(loadModule(player), nullptr);
        EXPECT_EQ(lastError(player), MusicError::OutOfMemory);
        EXPECT_STREQ(errorText(player), "out of memory");
        EXPECT_EQ(limited.live, 0);
    }
}

std::thread refuseThread(void (*)(Player&), Player&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// No thread can be started: the start still succeeds, the device loops the
// pre-filled ring (the first second of the song), and the player stops cleanly.
TEST(Players, ThreadThatCannotStartLeavesThePrefilledRingLooping) {
    StillDevice device;
    Player player{{.device = &device, .launchThread = refuseThread}};
    XmModule* m = load(player, writeXm(slideSong()));
    ASSERT_TRUE(startPlayback(player, m));
    EXPECT_TRUE(player.output.threadFailed);
    EXPECT_EQ(lastError(player), MusicError::None);
    EXPECT_FALSE(player.output.thread.joinable());
    EXPECT_EQ(playingModule(player), m);
    ASSERT_NE(device.ring_, nullptr);
    const auto prefilled = renderAlone(writeXm(slideSong()));
    EXPECT_TRUE(std::equal(device.ring_, device.ring_ + 2 * kRingFrames, prefilled.begin()));
    EXPECT_TRUE(stopPlayback(player, m));
    EXPECT_EQ(device.ring_, nullptr);
    freeModule(player, m);
}

} // namespace
} // namespace tarvo::music
