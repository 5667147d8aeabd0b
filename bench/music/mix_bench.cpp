// Frames per second of mixVoices with 8, 32 and 64 voices, looping or not,
// with and without volume ramps.
#include "music/mixer.h"
#include "music/xm_module.h"

#include <benchmark/benchmark.h>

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

void setVoices(const XmSample& s, int count, bool ramps, int round) {
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices()[i];
        v = Voice{};
        v.index = i;
        if (i >= count) continue;
        v.sample = &s;
        v.direction = 1;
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
    setVoices(s.sample, count, ramps, 0);
    int round = 0;
    int blocks = 0;
    for (auto _ : state) {
        if (ramps) {
            ++round;
            for (int i = 0; i < count; ++i) {
                voices()[i].volumeLeft = round & 1 ? 40 : 200;
                voices()[i].volumeRight = 255 - voices()[i].volumeLeft;
            }
        }
        // Restart non-looping voices well before the fastest reaches its end.
        if (!looping && ++blocks == 200) {
            blocks = 0;
            state.PauseTiming();
            setVoices(s.sample, count, ramps, round);
            state.ResumeTiming();
        }
        mixVoices(out.data(), 44);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 44,
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MixVoices)
    ->ArgsProduct({{8, 32, 64}, {0, 1}, {0, 1}})
    ->ArgNames({"voices", "loop", "ramp"});

} // namespace

BENCHMARK_MAIN();
