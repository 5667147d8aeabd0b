// Frames per second of mixVoices with 8, 32 and 64 voices, looping or not,
// with and without volume ramps, one 44-frame block per call; and of the block
// fill's batched mixing of a whole tick (mixVoicesInStretches) beside the same
// tick mixed one block per call.
#include "music/mixer.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace tarvo::music;

struct BenchSample {
    std::vector<std::int16_t> data;
    XmSample sample{};
    explicit BenchSample(bool looping) {
        const std::uint32_t length = 1u << 16;
        data.resize(length + 8);
        for (std::uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<std::int16_t>(std::sin(i * 0.05) * 20000);
        sample.data = data.data();
        sample.length = length;
        sample.bits = 16;
        sample.loopType = looping ? kXmLoopForward : kXmLoopNone;
        sample.loopStart = looping ? 1000 : 0;
        sample.loopLength = looping ? 2000 : length;
        if (looping) data[3000] = data[1000];
    }
};

void setVoices(Voice* voices, const XmSample& s, int count, bool ramps, int round) {
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices[i];
        v = Voice{};
        v.index = i;
        if (i >= count) continue;
        v.sample = &s;
        v.direction = VoiceDirection::Forward;
        v.stepInt = 1;
        v.stepFrac = 0x12345678u * static_cast<std::uint32_t>(i + 1);
        v.positionInt = (i * 37 + round) % 1000;
        const int vol = ramps ? (round & 1 ? 40 : 200) : 128;
        v.volumeLeft = vol;
        v.volumeRight = 255 - vol;
        if (!ramps) {
            v.rampTargetLeft = v.volumeLeft;
            v.rampTargetRight = v.volumeRight;
            v.levelLeft = static_cast<std::uint32_t>(v.volumeLeft) * 256;
            v.levelRight = static_cast<std::uint32_t>(v.volumeRight) * 256;
        }
    }
}

// Args: voices, looping (0/1), ramps (0/1). One iteration mixes a 44-frame block,
// as the block fill does; ramps are restarted every block so they never settle.
void BM_MixVoices(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool looping = state.range(1) != 0;
    const bool ramps = state.range(2) != 0;
    BenchSample s(looping);
    std::vector<float> out(2 * 44);
    Player player;
    Voice* voices = player.voices;
    setVoices(voices, s.sample, count, ramps, 0);
    int round = 0;
    int blocks = 0;
    for (auto _ : state) {
        if (ramps) {
            ++round;
            for (int i = 0; i < count; ++i) {
                voices[i].volumeLeft = round & 1 ? 40 : 200;
                voices[i].volumeRight = 255 - voices[i].volumeLeft;
            }
        }
        // Restart non-looping voices well before the fastest reaches its end.
        if (!looping && ++blocks == 200) {
            blocks = 0;
            state.PauseTiming();
            setVoices(voices, s.sample, count, ramps, round);
            state.ResumeTiming();
        }
        mixVoices(player, out.data(), 44);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 44,
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MixVoices)
    ->ArgsProduct({{8, 32, 64}, {0, 1}, {0, 1}})
    ->ArgNames({"voices", "loop", "ramp"});

// One tick of 882 frames (BPM 125) of steady looping voices, as the block fill
// mixes it: batched (arg 1) or one mixVoices call per 44-frame block (arg 0).
// Short loops put a boundary in most blocks, long ones in few.
void BM_MixTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool batched = state.range(1) != 0;
    BenchSample s(true);
    constexpr std::int32_t kTick = 882, kBlock = 44;
    std::vector<float> out(2 * kTick);
    Player player;
    setVoices(player.voices, s.sample, count, false, 0);
    for (auto _ : state) {
        if (batched) {
            mixVoicesInStretches(player, out.data(), kTick, kBlock, kBlock);
        } else {
            for (std::int32_t at = 0; at < kTick; at += kBlock) {
                mixVoices(player, out.data() + 2 * at, std::min(kBlock, kTick - at));
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTick,
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MixTick)->ArgsProduct({{8, 32, 64}, {0, 1}})->ArgNames({"voices", "batched"});

} // namespace

BENCHMARK_MAIN();
