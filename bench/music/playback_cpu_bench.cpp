// CPU time of the real playback thread while a song plays in real time: the
// embedded song started as the demo starts it, against a device stand-in whose
// play position follows the steady clock at 44,100 frames per second, as a
// sound card's does. The thread's own CPU clock is read (it is captured when the
// thread raises its priority), so the main thread's waiting does not count.
//
//   bench_music_playback_cpu --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
//
// With argument 0 the position stands still: the cost of the polls alone.
// bareSleepLoopCpu is a thread that does nothing but sleep 5 ms at a time: what a
// wake-up every 5 ms costs on this machine whatever the thread does, run beside the
// others (--benchmark_enable_random_interleaving=true) so the three compare.
// Reports thread_cpu_percent: CPU seconds of the thread per second played, in
// percent of one core.
#include "music/byte_source.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "platform/audio/ring_device.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace tarvo::music;
using Clock = std::chrono::steady_clock;

constexpr auto kPlaySeconds = std::chrono::seconds(5);

class ClockDevice final : public tarvo::audio::RingDevice {
  public:
    explicit ClockDevice(bool moving) : moving_(moving) {}
    bool open(const tarvo::audio::RingFormat&) override { return true; }
    void play(const std::int16_t*, std::uint32_t) override { start_ = Clock::now(); }
    std::uint64_t playedBytes() override {
        if (!moving_) return 0;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_);
        return static_cast<std::uint64_t>(ns.count()) * 44100 / 1000000000 * 4;
    }
    void reset() override {}
    void close() override {}
    void raiseThreadPriority() override {
        clockid_t id;
        if (pthread_getcpuclockid(pthread_self(), &id) == 0) {
            clock_.store(id, std::memory_order_release);
            known_.store(true, std::memory_order_release);
        }
    }
    // The playback thread's CPU time so far, once it has started.
    bool threadCpu(double& seconds) const {
        if (!known_.load(std::memory_order_acquire)) return false;
        timespec t{};
        if (clock_gettime(clock_.load(std::memory_order_acquire), &t) != 0) return false;
        seconds = static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
        return true;
    }

  private:
    bool moving_;
    Clock::time_point start_;
    std::atomic<clockid_t> clock_{};
    std::atomic<bool> known_{false};
};

void playbackThreadCpu(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::path(TARVO_SOURCE_DIR) / "assets/song.xm";
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    Player player;
    if (!loadModuleFromMemory(player, file.data(), static_cast<std::int32_t>(file.size()))) {
        state.SkipWithError("song not loaded");
        return;
    }
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        ClockDevice device(state.range(0) != 0);
        setOutputDevice(player, &device);
        startSong(player);
        double c0 = 0.0, c1 = 0.0;
        while (!device.threadCpu(c0)) std::this_thread::yield();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(kPlaySeconds);
        device.threadCpu(c1);
        const auto t1 = Clock::now();
        stopPlayback(player, currentSong(player));
        setOutputDevice(player, nullptr);
        cpu += c1 - c0;
        wall += std::chrono::duration<double>(t1 - t0).count();
    }
    freeModule(player, currentSong(player));
    state.counters["thread_cpu_percent"] = 100.0 * cpu / wall;
    state.counters["played_s"] = wall;
}

// Argument 1: the device plays; 0: its position stands still, so the thread
// only polls and sleeps (the floor that the 5 ms poll itself costs).
BENCHMARK(playbackThreadCpu)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// CPU time of the calling thread so far.
double ownCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void bareSleepLoopCpu(benchmark::State& state) {
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        std::thread sleeper([&] {
            const double c0 = ownCpuSeconds();
            const auto t0 = Clock::now();
            while (Clock::now() - t0 < kPlaySeconds)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cpu += ownCpuSeconds() - c0;
            wall += std::chrono::duration<double>(Clock::now() - t0).count();
        });
        sleeper.join();
    }
    state.counters["thread_cpu_percent"] = 100.0 * cpu / wall;
    state.counters["played_s"] = wall;
}
BENCHMARK(bareSleepLoopCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
