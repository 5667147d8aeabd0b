#include "music/offline_render.h"
#include "tests/music/replay_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::music {
namespace {

using namespace test;

// Records the block being filled at each tick in `user` (a vector of blocks),
// then runs the real tick.
void recordTick(Player& player, XmModule* m, void* user) {
    static_cast<std::vector<std::int32_t>*>(user)->push_back(fillIndex(player));
    replayTick(player, m);
}

std::vector<XmCell> place150() {
    std::vector<XmCell> cells(16);
    cells[0] = cell(0, 0, 0, 0xF, 150);
    return cells;
}

class Playback : public ReplayFixture {
  protected:
    void TearDown() override {
        renderer.stop();
        ReplayFixture::TearDown();
    }
    // Installs recordTick, which fills tickBlocks.
    void recordTicks() {
        module->tickCallback = recordTick;
        module->tickUser = &tickBlocks;
    }
    OfflineRenderer renderer{player};
    std::vector<std::int32_t> tickBlocks;
};

TEST_F(Playback, TicksFallOnExactFramesAcrossBlocks) {
    load(song({}));
    recordTicks();
    ASSERT_TRUE(renderer.start(module));
    // After start all 1,000 blocks are rendered once: ticks at frames 0, 882, ...
    ASSERT_EQ(tickBlocks.size(), 50u);
    for (std::size_t k = 0; k < tickBlocks.size(); ++k) {
        EXPECT_EQ(tickBlocks[k], static_cast<std::int32_t>(882 * k / 44)) << k;
    }
    EXPECT_EQ(tickBlocks[1], 20);
    EXPECT_EQ(fillIndex(player), 0);
    EXPECT_EQ(module->samplesLeftInTick, 882 - (44000 - 49 * 882));
}

TEST_F(Playback, TempoChangeAppliesToItsOwnTick) {
    load(song(place150()));
    recordTicks();
    ASSERT_TRUE(renderer.start(module));
    ASSERT_GE(tickBlocks.size(), 3u);
    EXPECT_EQ(tickBlocks[1], 735 / 44);
    EXPECT_EQ(tickBlocks[2], 1470 / 44);
}

TEST_F(Playback, StartRefusals) {
    EXPECT_FALSE(startPlayback(player, nullptr));
    EXPECT_EQ(lastError(player), MusicError::NoModule);
    EXPECT_TRUE(
        stopPlayback(player,
                     reinterpret_cast<XmModule*>(&tickBlocks))); // nothing plays: still true
    EXPECT_FALSE(stopPlayback(player, nullptr));
    load(song({}));
    setOutputDevice(player, nullptr);
    EXPECT_FALSE(startPlayback(player, module)); // no device: silent
    EXPECT_EQ(lastError(player), MusicError::NoDevice);
    EXPECT_STREQ(errorText(player), "no audio device could be opened");
    EXPECT_EQ(outputRing(player), nullptr);
    installByteSource(player.source, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(renderer.start(module)); // no byte source
    EXPECT_EQ(lastError(player), MusicError::NoByteSource);
}

TEST_F(Playback, FillBlockWrapsTheIndex) {
    load(song({}));
    ASSERT_TRUE(renderer.start(module));
    for (int i = 0; i < 999; ++i) fillBlock(player);
    EXPECT_EQ(fillIndex(player), 999);
    fillBlock(player);
    EXPECT_EQ(fillIndex(player), 0);
}

std::vector<std::int16_t> renderOffline(Player& player, XmModule* m, std::int64_t frames) {
    OfflineRenderer r{player};
    EXPECT_TRUE(r.start(m));
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    // Uneven pieces, as video frames at 60 fps give.
    std::int64_t at = 0;
    for (std::int64_t k = 0; at < frames; ++k) {
        const std::int64_t n = std::min<std::int64_t>(framesForVideoFrame(k, 60), frames - at);
        r.render(out.data() + 2 * at, n);
        at += n;
    }
    r.stop();
    return out;
}

// A device that plays in real time from its own thread, as SDL's callback does:
// 512-frame pieces copied from the ring, then the position moves on.
class ThreadedDevice final : public audio::RingDevice {
  public:
    explicit ThreadedDevice(std::int64_t frames) : captured(static_cast<std::size_t>(frames) * 2) {}
    bool open(const audio::RingFormat&) override { return true; }
    void play(const std::int16_t* ring, std::uint32_t bytes) override {
        ring_ = ring;
        ringFrames_ = bytes / 4;
        worker_ = std::thread([this] { run(); });
    }
    std::uint64_t playedBytes() override { return played_.load(std::memory_order_acquire); }
    void ringWritten() override { written_.fetch_add(1, std::memory_order_release); }
    void reset() override {
        quit_.store(true);
        if (worker_.joinable()) worker_.join();
    }
    void close() override {}
    bool finished() const { return done_.load(std::memory_order_acquire); }

    std::vector<std::int16_t> captured;

  private:
    void run() {
        std::size_t at = 0;
        std::uint32_t pos = 0;
        while (!quit_.load()) {
            written_.load(std::memory_order_acquire);
            for (int i = 0; i < 512; ++i) {
                if (at < captured.size()) {
                    captured[at] = ring_[2 * pos];
                    captured[at + 1] = ring_[2 * pos + 1];
                    at += 2;
                }
                pos = pos + 1 == ringFrames_ ? 0 : pos + 1;
            }
            const std::uint32_t seen = written_.load(std::memory_order_acquire);
            played_.fetch_add(512 * 4, std::memory_order_release);
            if (at >= captured.size()) done_.store(true, std::memory_order_release);
            // Plays on once the writer has refilled behind the new position: the second
            // poll from now started after it, however slow the machine. The test checks
            // the samples of the threaded path, not its timing.
            while (!quit_.load() && written_.load(std::memory_order_acquire) - seen < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::int16_t* ring_ = nullptr;
    std::uint32_t ringFrames_ = 0;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint32_t> written_{0};
    std::atomic<bool> quit_{false}, done_{false};
    std::thread worker_;
};

XmSongDesc busySong() {
    XmSongDesc s;
    s.channels = 4;
    s.speed = 3;
    XmPatternDesc p;
    p.rows = 16;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 4; ++c) {
            p.cells.push_back(r % 2 == c % 2
                                  ? cell(static_cast<std::uint8_t>(37 + r + 3 * c), 1, 0, 0x0, 0x37)
                                  : cell(0, 0, 0, 0xA, 0x0F));
        }
    }
    s.patterns = {p};
    s.instruments = {simpleInstrument(square(256, 90), 0x02, 32, 200)};
    return s;
}

TEST_F(Playback, DevicePathAndOfflinePathGiveIdenticalSamples) {
    load(busySong());
    const std::int64_t frames = 3 * 44100;
    const auto offline = renderOffline(player, module, frames);
    ThreadedDevice device(frames);
    setOutputDevice(player, &device);
    ASSERT_TRUE(startPlayback(player, module));
    while (!device.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopPlayback(player, module);
    setOutputDevice(player, nullptr);
    ASSERT_EQ(device.captured.size(), offline.size());
    std::size_t firstDiff = offline.size();
    for (std::size_t i = 0; i < offline.size(); ++i) {
        if (device.captured[i] != offline[i]) {
            firstDiff = i;
            break;
        }
    }
    EXPECT_EQ(firstDiff, offline.size());
    bool audible = false;
    for (std::int16_t x : offline) audible |= x != 0;
    EXPECT_TRUE(audible);
}

TEST_F(Playback, StartStopAndFreeWhilePlaying) {
    for (int round = 0; round < 3; ++round) {
        load(busySong());
        ThreadedDevice device(44100);
        setOutputDevice(player, &device);
        ASSERT_TRUE(startPlayback(player, module));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (round == 0) {
            EXPECT_TRUE(stopPlayback(player, module));
            ASSERT_TRUE(startPlayback(player, module)); // restart on the same module
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // freeModule waits for the block in progress and stops the thread first.
        EXPECT_TRUE(freeModule(player, module));
        module = nullptr;
        EXPECT_EQ(playingModule(player), nullptr);
        setOutputDevice(player, nullptr);
    }
}

// A device that loops its own copy of the ring, as the page's audio worklet does: the
// copy is taken at play, then kept up only from the refilled ranges it is told of. The
// test moves the play position and polls in its place.
class CopyingDevice final : public audio::RingDevice {
  public:
    bool open(const audio::RingFormat&) override { return true; }
    void play(const std::int16_t* ring, std::uint32_t bytes) override {
        ring_ = ring;
        copy.assign(ring, ring + bytes / 2);
    }
    std::uint64_t playedBytes() override { return playedFrames * 4; }
    void ringRefilled(std::uint32_t offset, std::uint32_t bytes) override {
        ++refills;
        if (!ring_) return; // the pre-fill, before play
        ASSERT_LE(offset + bytes, 2 * copy.size());
        std::copy(ring_ + offset / 2, ring_ + (offset + bytes) / 2, copy.begin() + offset / 2);
    }
    void reset() override { ring_ = nullptr; }
    void close() override {}
    bool realTime() const override { return false; }

    std::vector<std::int16_t> copy;
    std::uint64_t playedFrames = 0;
    int refills = 0;

  private:
    const std::int16_t* ring_ = nullptr;
};

TEST_F(Playback, RefilledRangesKeepACopyOfTheRingEqualToIt) {
    load(busySong());
    CopyingDevice device;
    setOutputDevice(player, &device);
    ASSERT_TRUE(startPlayback(player, module));
    // Within a block, to a block's end, across blocks, across the ring's end, a lap
    // and more at once (a stalled poll).
    const std::uint64_t steps[] = {1, 43, 44, 1000, 20000, 30000, 44000 + 4411, 7, 88000};
    int refillsBefore = device.refills;
    for (std::uint64_t step : steps) {
        device.playedFrames += step;
        serviceRing(player);
        const std::int16_t* ring = outputRing(player);
        ASSERT_TRUE(std::equal(device.copy.begin(), device.copy.end(), ring))
            << "after playing " << device.playedFrames << " frames";
    }
    EXPECT_GT(device.refills, refillsBefore + 5);
    stopPlayback(player, module);
    setOutputDevice(player, nullptr);
}

// A device whose play position the test sets, and that can hold the playback
// thread inside its position query to stall it for as long as the test likes.
// What the thread wrote is looked at from the thread itself, in ringWritten.
class SteppedDevice final : public audio::RingDevice {
  public:
    explicit SteppedDevice(const Player& player) : player_(&player) {}
    bool open(const audio::RingFormat&) override { return true; }
    void play(const std::int16_t* ring, std::uint32_t) override { ring_ = ring; }
    std::uint64_t playedBytes() override {
        std::unique_lock lock(mutex_);
        ++queries_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        return played_;
    }
    void ringWritten() override {
        std::lock_guard lock(mutex_);
        if (!ring_) return; // the pre-fill, before play
        lastFillIndex_ = fillIndex(*player_);
        if (copyBlocks_ > 0) {
            copy_.assign(ring_, ring_ + 2 * kBlockFrames * copyBlocks_);
            copyBlocks_ = 0;
        }
        ++writes_;
        changed_.notify_all();
    }
    void reset() override {}
    void close() override {}

    // Holds the thread in its next position query and waits until it is there.
    void stall() {
        std::unique_lock lock(mutex_);
        held_ = true;
        const std::uint64_t q = queries_;
        changed_.wait(lock, [&] { return queries_ > q; });
    }
    // With the thread held: moves the position, releases the thread and waits
    // for the write that follows; returns the fill index then.
    std::int32_t playTo(std::uint64_t frame, std::int32_t copyBlocks = 0) {
        stall();
        std::unique_lock lock(mutex_);
        played_ = frame * 4;
        copyBlocks_ = copyBlocks;
        held_ = false;
        const std::uint64_t w = writes_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return writes_ > w; });
        return lastFillIndex_;
    }
    std::vector<std::int16_t> copy() {
        std::lock_guard lock(mutex_);
        return copy_;
    }

  private:
    const Player* player_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::int16_t* ring_ = nullptr;
    std::uint64_t played_ = 0, queries_ = 0, writes_ = 0;
    bool held_ = false;
    std::int32_t lastFillIndex_ = -1, copyBlocks_ = 0;
    std::vector<std::int16_t> copy_;
};

TEST_F(Playback, StalledThreadCatchesUpToThePlayedBlockAndGoesOn) {
    load(busySong());
    // The music as a thread that never stalls writes it.
    const auto expected = renderOffline(player, module, 2 * kRingFrames);
    SteppedDevice device(player);
    setOutputDevice(player, &device);
    ASSERT_TRUE(startPlayback(player, module));
    EXPECT_EQ(device.playTo(0), 0); // nothing played yet: nothing to refill
    // Stalled for a lap and a half: the device plays on from the ring meanwhile.
    const std::uint64_t lap = kRingFrames;
    const std::int32_t blocks = 500; // the device is now inside block 500
    EXPECT_EQ(device.playTo(lap + lap / 2 + 10, blocks), blocks);
    // The refilled blocks hold the music that follows the pre-fill, unbroken.
    const auto ring = device.copy();
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(2 * kBlockFrames * blocks));
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), expected.begin() + 2 * kRingFrames));
    // It goes on: the next polls refill up to the block being played each time.
    EXPECT_EQ(device.playTo(lap + lap / 2 + 10 + 50 * kBlockFrames), blocks + 50);
    EXPECT_EQ(device.playTo(3 * lap + 5), 0);
    stopPlayback(player, module);
    setOutputDevice(player, nullptr);
}

TEST_F(Playback, StartSongPlaysTheCurrentSong) {
    const auto image = writeXm(busySong());
    ASSERT_TRUE(
        loadModuleFromMemory(player, image.data(), static_cast<std::int32_t>(image.size())));
    ThreadedDevice device(4410);
    setOutputDevice(player, &device);
    EXPECT_TRUE(startSong(player));
    EXPECT_EQ(playingModule(player), currentSong(player));
    freeModule(player, currentSong(player));
    setOutputDevice(player, nullptr);
    EXPECT_FALSE(startSong(player)); // no song: silent
}

} // namespace
} // namespace tarvo::music
