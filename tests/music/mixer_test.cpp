#include "music/mixer.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace tarvo::music {
namespace {

// Every table below runs through every mixer path; a path this processor
// cannot run is skipped.
const auto kEveryPath =
    ::testing::Values(MixPath::Scalar, MixPath::Sse2, MixPath::Avx2, MixPath::Simd128);

const char* pathName(MixPath path) {
    switch (path) {
    case MixPath::Scalar:
        return "Scalar";
    case MixPath::Sse2:
        return "Sse2";
    case MixPath::Avx2:
        return "Avx2";
    case MixPath::Simd128:
        return "Simd128";
    default:
        return "Automatic";
    }
}

std::string nameOfPath(const ::testing::TestParamInfo<MixPath>& info) {
    return pathName(info.param);
}

// A player of the test's own that mixes through one path.
class OnPath {
  public:
    explicit OnPath(MixPath path, MixPrecision precision = MixPrecision::Double)
        : player{{.mixPath = path, .precision = precision}} {}
    Voice* voices() { return player.voices; }
    void mix(float* out, std::int32_t frames) { mixVoices(player, out, frames); }
    void mixInStretches(float* out, std::int32_t frames, std::int32_t stretch, std::int32_t first) {
        mixVoicesInStretches(player, out, frames, stretch, first);
    }
    static void skipUnavailable(MixPath path) {
        if (!mixPathAvailable(path)) GTEST_SKIP() << pathName(path) << " does not run here";
    }
    Player player;
};

// A sample with `length` frames plus the 8 guard frames, as the loader leaves it.
struct OwnedSample {
    std::vector<std::int16_t> data;
    XmSample sample{};
    OwnedSample(std::vector<std::int16_t> frames, std::uint8_t loopType, std::uint32_t loopStart,
                std::uint32_t loopLength) {
        const std::uint32_t length = static_cast<std::uint32_t>(frames.size());
        data = frames;
        data.resize(length + 8, 0);
        sample.data = data.data();
        sample.length = length;
        sample.loopType = loopType;
        sample.loopStart = loopType == kXmLoopNone ? 0 : loopStart;
        sample.loopLength = loopType == kXmLoopNone ? length : loopLength;
        sample.bits = 16;
        const std::uint32_t end = sample.loopStart + sample.loopLength;
        if (loopType == kXmLoopForward) data[end] = data[sample.loopStart];
        if (loopType == kXmLoopPingPong) data[end] = data[end - 1];
    }
};

std::vector<std::int16_t> ramp(int n, int scale = 100) {
    std::vector<std::int16_t> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        f[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i + 1) * scale);
    return f;
}

class Mixer : public ::testing::TestWithParam<MixPath>, public OnPath {
  protected:
    Mixer() : OnPath(GetParam()) {}
    void SetUp() override { skipUnavailable(GetParam()); }
    void clearVoices() { music::clearVoices(voices()); }
    // A steady voice: no ramp pending.
    Voice& play(const XmSample& s, std::int32_t volume = 255) {
        Voice& v = voices()[0];
        v.sample = &s;
        v.direction = VoiceDirection::Forward;
        v.volumeLeft = v.volumeRight = volume;
        v.rampTargetLeft = v.rampTargetRight = volume;
        v.levelLeft = v.levelRight = static_cast<std::uint32_t>(volume) * 256;
        return v;
    }
    // Starts a forward-looping voice 2 + 255 x 2^-32 frames before its loop end and
    // mixes 2 frames: the chunk's count stops it a few 2^-32 short of the end.
    Voice& mixToJustShortOfTheLoopEnd(const OwnedSample& s) {
        Voice& v = play(s.sample);
        const std::uint32_t end = s.sample.loopStart + s.sample.loopLength;
        v.positionInt = static_cast<std::int32_t>(end) - 3;
        v.positionFrac = 0xffffff01u;
        std::vector<float> out(2 * 2, 0.0f);
        mix(out.data(), 2);
        return v;
    }
};

TEST_P(Mixer, SilentVoiceChangesNothing) {
    Voice before = voices()[5];
    before.positionInt = 3;
    before.volumeLeft = 200;
    voices()[5] = before;
    std::vector<float> out(88, 0.0f);
    mix(out.data(), 44);
    EXPECT_EQ(std::memcmp(&voices()[5], &before, sizeof(Voice)), 0);
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

// The voices add to what the destination holds, and a later call starts from its own
// destination alone.
TEST_P(Mixer, AddsToWhatTheDestinationHolds) {
    OwnedSample s(ramp(40), kXmLoopNone, 0, 0);
    constexpr int kFrames = 21;
    for (const float held : {0.5f, 0.0f, -0.25f, 0.0f}) {
        clearVoices();
        play(s.sample);
        std::vector<float> out(2 * kFrames, held);
        mix(out.data(), kFrames);
        for (int i = 0; i < 2 * kFrames; ++i) {
            EXPECT_EQ(out[i], held + (i / 2 + 1) * 100) << held << ", frame " << i / 2;
        }
    }
}

// A path that mixes into planes borrows them from its player. A player whose allocator
// has no memory for them mixes the same samples (with the scalar loops), and so does
// one whose planes grow between calls.
TEST_P(Mixer, PlanesFromThePlayerOrNoneGiveTheSameSamples) {
    if (!mixPathUsesPlanes(GetParam())) GTEST_SKIP() << "this path mixes into no planes";
    OwnedSample s(ramp(300, 97), kXmLoopPingPong, 20, 200);
    const auto refuse = [](std::size_t, void*) -> void* { return nullptr; };
    const auto none = [](void*, void*) {};
    Player without{{.mixPath = GetParam(), .allocator = {refuse, none, nullptr}}};
    for (Player* p : {&player, &without}) {
        Voice& v = p->voices[0];
        v.sample = &s.sample;
        v.direction = VoiceDirection::Forward;
        v.stepInt = 1;
        v.stepFrac = 0x9E3779B9u;
        v.volumeLeft = v.rampTargetLeft = 200;
        v.volumeRight = v.rampTargetRight = 90;
        v.levelLeft = 200 * 256;
        v.levelRight = 90 * 256;
    }
    for (const std::int32_t frames : {7, 64, 300}) { // the planes grow twice
        std::vector<float> with(2 * frames, 0.25f), alone(2 * frames, 0.25f);
        mixVoicesInStretches(player, with.data(), frames, 44, 44);
        mixVoicesInStretches(without, alone.data(), frames, 44, 44);
        EXPECT_EQ(with, alone) << frames << " frames";
    }
    EXPECT_EQ(without.mixPlanes, nullptr);
}

TEST_P(Mixer, NonLoopingSampleEnds) {
    OwnedSample s(ramp(10), kXmLoopNone, 0, 0);
    play(s.sample);
    std::vector<float> out(88, 0.0f);
    mix(out.data(), 44);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[2 * i], (i + 1) * 100, 1e-3) << i;
    for (int i = 10; i < 44; ++i) EXPECT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_EQ(voices()[0].sample, nullptr);
    EXPECT_EQ(voices()[0].positionInt, 0);
    EXPECT_EQ(voices()[0].positionFrac, 0u);
}

TEST_P(Mixer, LastFrameInterpolatesTowardsTheZeroAfterTheData) {
    OwnedSample s(ramp(10), kXmLoopNone, 0, 0);
    Voice& v = play(s.sample);
    v.positionInt = 9;
    v.positionFrac = 0x80000000u;
    std::vector<float> out(4, 0.0f);
    mix(out.data(), 2);
    EXPECT_NEAR(out[0], 500.0, 1e-3); // halfway between 1000 and 0
    EXPECT_EQ(v.sample, nullptr);
}

TEST_P(Mixer, ForwardLoopWraps) {
    OwnedSample s(ramp(8), kXmLoopForward, 4, 4);
    Voice& v = play(s.sample);
    v.positionInt = 7;
    v.positionFrac = 0x80000000u;
    std::vector<float> out(4, 0.0f);
    mix(out.data(), 2);
    EXPECT_NEAR(out[0], (800 + 500) / 2.0, 1e-3); // frame 7 and the guard (frame 4)
    EXPECT_NEAR(out[2], (500 + 600) / 2.0, 1e-3); // position 4.5
    EXPECT_EQ(v.positionInt, 5);
    EXPECT_EQ(v.positionFrac, 0x80000000u);
    EXPECT_EQ(v.direction, VoiceDirection::Forward);
}

// The boundary count drops the low 8 fraction bits of the distance, so a chunk
// can stop a few 2^-32 short of the loop end; the wrap still takes off one loop
// length, leaving the position just below the loop start.
TEST_P(Mixer, ForwardLoopChunkEndingShortOfTheEndWrapsByOneLoop) {
    OwnedSample s(ramp(8), kXmLoopForward, 4, 4);
    Voice& v = mixToJustShortOfTheLoopEnd(s);
    EXPECT_EQ(v.positionInt, 3);
    EXPECT_EQ(v.positionFrac, 0xffffff00u);
    std::vector<float> next(2, 0.0f);
    mix(next.data(), 1); // between frames 3 and 4
    EXPECT_NEAR(next[0], 400 + (500 - 400) * (0xffffff00u / 4294967296.0), 1e-2);
}

// The same shortfall on a loop that starts at frame 0: one loop length back would lie
// before the data, so the position stays inside the loop, whatever the loop's length.
TEST_P(Mixer, ForwardLoopFromZeroChunkEndingShortOfTheEndStaysInTheLoop) {
    OwnedSample s(ramp(3), kXmLoopForward, 0, 3); // 3 does not divide 2^32
    Voice& v = mixToJustShortOfTheLoopEnd(s);
    EXPECT_EQ(v.positionInt, 2);
    const double frac = v.positionFrac / 4294967296.0;
    EXPECT_GT(frac, 0.999);
    std::vector<float> next(2, 0.0f);
    mix(next.data(), 1); // between frame 2 and the guard frame, which holds frame 0
    EXPECT_NEAR(next[0], 300 + (100 - 300) * frac, 1e-2);
}

TEST_P(Mixer, PingPongTurnsAtTheEnd) {
    OwnedSample s(ramp(10), kXmLoopPingPong, 0, 10);
    Voice& v = play(s.sample);
    v.positionInt = 9;
    v.positionFrac = 0x80000000u;
    std::vector<float> out(2, 0.0f);
    mix(out.data(), 1);
    EXPECT_NEAR(out[0], 1000.0, 1e-3); // frame 9 and the guard (frame 9)
    EXPECT_EQ(v.direction, VoiceDirection::Backward);
    EXPECT_EQ(v.positionInt, 9);
    EXPECT_EQ(v.positionFrac, 0x7fffffffu); // 9.5 - 2^-32
}

TEST_P(Mixer, PingPongBackAtStartZeroNeverReadsBeforeTheData) {
    OwnedSample s(ramp(10), kXmLoopPingPong, 0, 10);
    Voice& v = play(s.sample);
    v.direction = VoiceDirection::Backward;
    v.positionInt = 0;
    v.positionFrac = 0;
    std::vector<float> out(2 * 30, 0.0f);
    mix(out.data(), 30); // ASan reports any read of the frame before the data
    EXPECT_GE(v.positionInt, 0);
    EXPECT_NE(v.sample, nullptr);
}

struct StepCase {
    std::int32_t stepInt;
    std::uint32_t stepFrac;
    std::uint8_t loopType;
};

class LargeSteps : public ::testing::TestWithParam<std::tuple<MixPath, StepCase, MixPrecision>>,
                   public OnPath {
  protected:
    LargeSteps() : OnPath(std::get<0>(GetParam()), std::get<2>(GetParam())) {}
    void SetUp() override { skipUnavailable(std::get<0>(GetParam())); }
};

// The 8 zeroed frames after the data cover steps below 7 only; larger steps
// must still never read past them (the buffers here are exactly sized, so ASan
// sees any stray read).
TEST_P(LargeSteps, NeverReadOutsideTheBuffer) {
    const StepCase c = std::get<1>(GetParam());
    for (std::uint32_t length : {1u, 3u, 9u, 100u}) {
        auto* data = new std::int16_t[length + 8]();
        for (std::uint32_t i = 0; i < length; ++i) data[i] = 1000;
        XmSample s{};
        s.data = data;
        s.length = length;
        s.loopType = c.loopType;
        s.loopStart = c.loopType == kXmLoopNone ? 0 : length / 3;
        s.loopLength = length - s.loopStart;
        for (int i = 0; i < kVoiceCount; ++i) voices()[i] = Voice{};
        Voice& v = voices()[0];
        v.sample = &s;
        v.direction = VoiceDirection::Forward;
        v.stepInt = c.stepInt;
        v.stepFrac = c.stepFrac;
        v.volumeLeft = v.volumeRight = 100;
        std::vector<float> out(2 * 500, 0.0f);
        for (int k = 0; k < 10; ++k) mix(out.data(), 500);
        if (v.sample) {
            EXPECT_GE(v.positionInt, 0);
            EXPECT_LE(v.positionInt, static_cast<std::int32_t>(length));
        }
        delete[] data;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargeSteps,
    ::testing::Combine(kEveryPath,
                       ::testing::Values(StepCase{7, 0, kXmLoopNone},
                                         StepCase{7, 0, kXmLoopForward},
                                         StepCase{9, 123, kXmLoopPingPong},
                                         StepCase{256, 0, kXmLoopForward}, // wraps the count to 0
                                         StepCase{324, 0x80000000u, kXmLoopPingPong},
                                         StepCase{40000, 0, kXmLoopNone},
                                         StepCase{0, 0, kXmLoopForward}),
                       ::testing::Values(MixPrecision::Double, MixPrecision::Single)));

TEST_P(Mixer, VoiceWithoutStepStandingAtItsLoopStartDoesNotHang) {
    OwnedSample s(ramp(16), kXmLoopForward, 4, 8);
    Voice& v = play(s.sample);
    v.direction = VoiceDirection::Backward; // as a damaged state could leave it
    v.positionInt = 4;
    v.stepInt = 0;
    v.stepFrac = 0;
    std::vector<float> out(2 * 44, 0.0f);
    mix(out.data(), 44);
    EXPECT_GE(v.positionInt, 4);
    EXPECT_LT(v.positionInt, 12);
}

TEST_P(Mixer, NoteStartRampsInOver128FramesAcrossCalls) {
    OwnedSample s(std::vector<std::int16_t>(64, 1000), kXmLoopForward, 0, 64);
    Voice& v = play(s.sample);
    v.levelLeft = v.levelRight = 0;
    v.rampFramesLeft = 0;
    std::vector<float> out(2 * 128, 0.0f);
    mix(out.data(), 44);
    mix(out.data() + 88, 44);
    mix(out.data() + 176, 40);
    EXPECT_EQ(out[0], 0.0f); // the first frame at gain 0
    EXPECT_NEAR(out[2], 1000.0 / 128, 0.01);
    EXPECT_NEAR(out[2 * 64], 1000.0 * 64 / 128, 0.1);
    EXPECT_EQ(v.rampFramesLeft, 0);
    EXPECT_EQ(v.levelLeft, 65280u);
    EXPECT_EQ(v.levelRight, 65280u);
    std::vector<float> after(2, 0.0f);
    mix(after.data(), 1);
    EXPECT_NEAR(after[0], 1000.0, 1e-3);
}

TEST_P(Mixer, TargetChangeMidRampStartsANewRampFromTheCurrentLevel) {
    OwnedSample s(std::vector<std::int16_t>(64, 1000), kXmLoopForward, 0, 64);
    Voice& v = play(s.sample, 0);
    v.volumeLeft = v.volumeRight = 255;
    std::vector<float> out(2 * 64, 0.0f);
    mix(out.data(), 64); // halfway up
    EXPECT_EQ(v.rampFramesLeft, 64);
    const std::uint32_t mid = v.levelLeft;
    EXPECT_NEAR(mid, 32640.0, 2.0);
    v.volumeLeft = v.volumeRight = 0;
    std::vector<float> down(2 * 1, 0.0f);
    mix(down.data(), 1);
    EXPECT_EQ(v.rampFramesLeft, 127);
    EXPECT_NEAR(down[0], 1000.0 * mid / 65280.0, 0.5); // starts at the level reached
    EXPECT_LT(v.rampStepLeft, 0.0f);
}

TEST_P(Mixer, RampEndSplitsTheChunk) {
    OwnedSample s(std::vector<std::int16_t>(256, 1000), kXmLoopForward, 0, 256);
    Voice& v = play(s.sample, 0);
    v.volumeLeft = v.volumeRight = 255;
    std::vector<float> warm(2 * 98, 0.0f);
    mix(warm.data(), 98);
    ASSERT_EQ(v.rampFramesLeft, 30);
    std::vector<float> out(2 * 44, 0.0f);
    mix(out.data(), 44);
    EXPECT_EQ(v.rampFramesLeft, 0);
    EXPECT_LT(out[2 * 29], 1000.0f);
    for (int i = 30; i < 44; ++i) EXPECT_NEAR(out[2 * i], 1000.0, 1e-3) << i;
    EXPECT_EQ(v.positionInt, 142);
}

TEST_P(Mixer, PairsGiveTheSameResultAsSingleFrames) {
    std::vector<std::int16_t> frames(300);
    for (int i = 0; i < 300; ++i)
        frames[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::sin(i * 0.1) * 20000);
    OwnedSample s(frames, kXmLoopPingPong, 50, 250);
    auto run = [&](int callSize) {
        clearVoices();
        Voice& v = play(s.sample, 180);
        v.volumeRight = v.rampTargetRight = 77;
        v.levelRight = 77 * 256;
        v.stepInt = 1;
        v.stepFrac = 0x3456789a;
        std::vector<float> out(2 * 1000, 0.0f);
        for (int at = 0; at < 1000; at += callSize) mix(out.data() + 2 * at, callSize);
        return out;
    };
    const auto a = run(1), b = run(40), c = run(1000);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

// One call mixing a 128-frame ramp against the frame-by-frame rule written out:
// gains start at the levels' gains and grow by the steps after each frame.
TEST_P(Mixer, RampFollowsTheFrameByFrameRule) {
    std::vector<std::int16_t> frames(600);
    for (int i = 0; i < 600; ++i)
        frames[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::cos(i * 0.07) * 25000);
    OwnedSample s(frames, kXmLoopNone, 0, 0);
    Voice& v = play(s.sample, 0);
    v.volumeLeft = 211;
    v.volumeRight = 9;
    v.levelLeft = 5 * 256;
    v.levelRight = 200 * 256;
    v.stepInt = 2;
    v.stepFrac = 0x9abcdef1u;
    std::vector<float> out(2 * 131, 1.0f);
    std::vector<float> expected = out;
    float gl = gainOfLevel(v.levelLeft), gr = gainOfLevel(v.levelRight);
    const float stepL = static_cast<float>(211 - 5) * (1.0f / 255.0f) * (1.0f / 128.0f);
    const float stepR = static_cast<float>(9 - 200) * (1.0f / 255.0f) * (1.0f / 128.0f);
    std::uint64_t p = static_cast<std::uint64_t>(v.positionInt) << 32 | v.positionFrac;
    const std::uint64_t step = static_cast<std::uint64_t>(v.stepInt) << 32 | v.stepFrac;
    for (int k = 0; k < 131; ++k) {
        const std::int32_t i = static_cast<std::int32_t>(p >> 32);
        const double t = static_cast<double>(static_cast<std::uint32_t>(p) >> 1) / 2147483648.0;
        const double value =
            frames[static_cast<std::size_t>(i)] +
            t * (frames[static_cast<std::size_t>(i) + 1] - frames[static_cast<std::size_t>(i)]);
        const bool ramp = k < 128;
        const double left = ramp ? gl : gainOfVolume(211), right = ramp ? gr : gainOfVolume(9);
        expected[2 * k] = static_cast<float>(expected[2 * k] + value * left);
        expected[2 * k + 1] = static_cast<float>(expected[2 * k + 1] + value * right);
        if (ramp) gl += stepL, gr += stepR;
        p = (p & ~std::uint64_t{1}) + step;
    }
    mix(out.data(), 131);
    EXPECT_EQ(out, expected);
}

// Each voice's sum is rounded to float as it is added, to nearest with ties to even,
// whatever the path. Voices without a step hold one value in every frame: frame i plus
// `fraction` x 2^-31 of the way to frame i + 1, at full volume (a gain of exactly 1),
// so the sums below fall on ties and just beside them; a second voice adds to the
// first one's rounded sum.
struct HeldValue {
    std::int16_t from, to;
    std::uint32_t fraction; // 31 bits
};

struct RoundingCase {
    HeldValue first;
    std::optional<HeldValue> second; // added after the first
    float sum;
};

class Rounding : public ::testing::TestWithParam<std::tuple<MixPath, RoundingCase>>, public OnPath {
  protected:
    Rounding() : OnPath(std::get<0>(GetParam())) {}
    void SetUp() override { skipUnavailable(std::get<0>(GetParam())); }
};

TEST_P(Rounding, SumsRoundToNearestEven) {
    const RoundingCase& c = std::get<1>(GetParam());
    ASSERT_EQ(gainOfVolume(255), 1.0f);
    std::vector<OwnedSample> samples;
    samples.reserve(2);
    clearVoices(voices());
    int index = 0;
    for (const std::optional<HeldValue>& held : {std::optional(c.first), c.second}) {
        if (!held) continue;
        samples.emplace_back(std::vector<std::int16_t>{held->from, held->to}, kXmLoopNone, 0, 0);
        Voice& v = voices()[index++];
        v.sample = &samples.back().sample;
        v.direction = VoiceDirection::Forward;
        v.stepInt = 0;
        v.positionFrac = held->fraction << 1;
        v.volumeLeft = v.volumeRight = v.rampTargetLeft = v.rampTargetRight = 255;
        v.levelLeft = v.levelRight = 255 * 256;
    }
    constexpr int kFrames = 13; // eight at a time, four, and one
    std::vector<float> out(2 * kFrames, 0.0f);
    mix(out.data(), kFrames);
    for (int k = 0; k < 2 * kFrames; ++k) EXPECT_EQ(out[k], c.sum) << "frame " << k / 2;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, Rounding,
    ::testing::Combine(
        kEveryPath,
        ::testing::Values(
            RoundingCase{{1, 2, 1u << 7}, {}, 1.0f},                  // 1 + 2^-24: tie, down
            RoundingCase{{1, 2, 3u << 7}, {}, 1.0f + 0x1p-22f},       // 1 + 3 x 2^-24: up
            RoundingCase{{1, 2, (1u << 7) + 1}, {}, 1.0f + 0x1p-23f}, // just past the tie
            RoundingCase{{1, 2, (1u << 31) - (1u << 6)}, {}, 2.0f},   // 2 - 2^-25
            RoundingCase{{1, 2, (1u << 31) - (1u << 7)}, {}, 2.0f},   // 2 - 2^-24: tie, up
            RoundingCase{{-1, -2, 3u << 7}, {}, -1.0f - 0x1p-22f},    // negative tie
            RoundingCase{{32767, -32768, 1u << 21}, {}, 32703.0f},    // 32703 + 2^-10: tie
            // Rounded to 1, plus 2^-24: a tie again.
            RoundingCase{{1, 2, 1u << 7}, HeldValue{0, 1, 1u << 7}, 1.0f},
            // Rounded to 1 + 2^-22, less 2^-24: a tie again.
            RoundingCase{{1, 2, 3u << 7}, HeldValue{0, -1, 1u << 7}, 1.0f + 0x1p-22f})),
    [](const ::testing::TestParamInfo<std::tuple<MixPath, RoundingCase>>& info) {
        return std::string(pathName(std::get<0>(info.param))) + "_" + std::to_string(info.index);
    });

struct ConversionCase {
    float in;
    std::int16_t out;
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, RoundsHalfEvenAndClips) {
    const float src[2] = {GetParam().in, -GetParam().in};
    std::int16_t dst[2] = {};
    convertToPcm16(dst, src, 1);
    EXPECT_EQ(dst[0], GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Mixer, kEveryPath, nameOfPath);

INSTANTIATE_TEST_SUITE_P(Table, Conversion,
                         ::testing::Values(ConversionCase{40000.2f, 32767},
                                           ConversionCase{-40000.0f, -32768},
                                           ConversionCase{1.5f, 2}, ConversionCase{2.5f, 2},
                                           ConversionCase{-0.5f, 0}, ConversionCase{-1.5f, -2},
                                           ConversionCase{32767.4f, 32767},
                                           ConversionCase{-32768.4f, -32768}));

TEST(ConversionEdges, NothingForEmptyOrNull) {
    std::int16_t dst[2] = {7, 7};
    const float src[2] = {1, 1};
    convertToPcm16(dst, src, 0);
    convertToPcm16(dst, nullptr, 1);
    convertToPcm16(nullptr, src, 1);
    EXPECT_EQ(dst[0], 7);
}

} // namespace
} // namespace tarvo::music

namespace tarvo::music {
namespace {

// A voice at gain 0 is only moved on; its position must be exactly where frame
// by frame mixing would have left it, for either step parity and direction.
class MixerSilentVoices : public ::testing::TestWithParam<MixPath>, public OnPath {
  protected:
    MixerSilentVoices() : OnPath(GetParam()) {}
    void SetUp() override { skipUnavailable(GetParam()); }
};

TEST_P(MixerSilentVoices, PositionMatchesFrameByFrame) {
    std::vector<std::int16_t> data(4096 + 8, 100);
    XmSample s{};
    s.data = data.data();
    s.length = 4096;
    s.loopType = kXmLoopPingPong;
    s.loopStart = 100;
    s.loopLength = 3000;
    for (std::uint32_t frac : {0x12345678u, 0x12345679u}) {
        Voice reference{}, silent{};
        for (Voice* v : {&reference, &silent}) {
            *v = Voice{};
            v->sample = &s;
            v->direction = VoiceDirection::Forward;
            v->stepInt = 3;
            v->stepFrac = frac;
            v->positionInt = 200;
            v->positionFrac = 0x80000001u;
            v->rampTargetLeft = v->rampTargetRight = v->volumeLeft = v->volumeRight = 0;
        }
        reference.volumeLeft = reference.rampTargetLeft = 1; // mixed frame by frame
        reference.levelLeft = 256;
        std::vector<float> out(2 * 5000);
        voices()[0] = reference;
        voices()[1] = Voice{};
        mix(out.data(), 5000);
        const Voice mixed = voices()[0];
        voices()[0] = silent;
        mix(out.data(), 5000);
        EXPECT_EQ(voices()[0].positionInt, mixed.positionInt);
        EXPECT_EQ(voices()[0].positionFrac, mixed.positionFrac);
        EXPECT_EQ(voices()[0].direction, mixed.direction);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MixerSilentVoices, kEveryPath, nameOfPath);

} // namespace
} // namespace tarvo::music

namespace tarvo::music {
namespace {

// The packed path and the tail agree with one rounding rule for every value.
TEST(ConversionPaths, BlockAndTailAgree) {
    std::vector<float> src;
    for (float x = -40000.5f; x < 40000.0f; x += 0.25f) src.push_back(x);
    src.resize(src.size() / 2 * 2);
    std::vector<std::int16_t> block(src.size());
    convertToPcm16(block.data(), src.data(), static_cast<std::int32_t>(src.size() / 2));
    for (std::size_t i = 0; i < src.size(); i += 2) {
        std::int16_t one[2];
        convertToPcm16(one, &src[i], 1); // a single frame takes the scalar path
        const float r = std::nearbyint(std::clamp(src[i], -32768.0f, 32767.0f));
        ASSERT_EQ(block[i], one[0]) << src[i];
        ASSERT_EQ(one[0], static_cast<std::int16_t>(r)) << src[i];
    }
}

} // namespace
} // namespace tarvo::music

namespace tarvo::music {
namespace {

// Voices that exercise every kind of chunk: ramps in and out across stretch
// ends, forward and ping-pong loops, a sample that ends, a fast step, a voice
// without a step at its loop start, a faded-out voice that only moves on.
struct StretchCase {
    std::uint8_t loopType;
    std::int32_t stepInt;
    std::uint32_t stepFrac;
    std::int32_t volumeLeft, volumeRight; // targets
    std::uint32_t level;                  // starting level of both sides
};

class Stretches : public ::testing::TestWithParam<std::tuple<MixPath, std::int32_t>>,
                  public OnPath {
  protected:
    Stretches() : OnPath(std::get<0>(GetParam())) {}
    void SetUp() override { skipUnavailable(std::get<0>(GetParam())); }
};

TEST_P(Stretches, SameSamplesAndStateAsOneCallPerStretch) {
    const std::int32_t first = std::get<1>(GetParam());
    constexpr std::int32_t kStretch = 44, kFrames = 900;
    std::vector<std::int16_t> frames(300);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    const StretchCase cases[] = {
        {kXmLoopForward, 1, 0x40000000u, 255, 128, 0},
        {kXmLoopPingPong, 2, 0x9e3779b9u, 40, 200, 255 * 256},
        {kXmLoopNone, 0, 0x7fffffffu, 255, 255, 100 * 256},
        {kXmLoopForward, 37, 0x12345678u, 90, 90, 90 * 256},
        {kXmLoopForward, 0, 0, 64, 64, 0},
        {kXmLoopPingPong, 0, 0x0800000u, 0, 0, 0},
        {kXmLoopPingPong, 1, 0x1000u, 0, 0, 77 * 256},
    };
    const OwnedSample forward(frames, kXmLoopForward, 100, 150);
    const OwnedSample pingPong(frames, kXmLoopPingPong, 0, 120);
    const OwnedSample once(frames, kXmLoopNone, 0, 0);
    auto setUp = [&] {
        for (int i = 0; i < kVoiceCount; ++i) {
            voices()[i] = Voice{};
            voices()[i].index = i;
        }
        int i = 0;
        for (const StretchCase& c : cases) {
            Voice& v = voices()[i * 9 % kVoiceCount];
            v.sample = c.loopType == kXmLoopForward    ? &forward.sample
                       : c.loopType == kXmLoopPingPong ? &pingPong.sample
                                                       : &once.sample;
            v.positionInt = c.stepInt == 0 && c.stepFrac == 0 ? 100 : i * 13;
            v.direction = VoiceDirection::Forward;
            v.stepInt = c.stepInt;
            v.stepFrac = c.stepFrac;
            v.volumeLeft = c.volumeLeft;
            v.volumeRight = c.volumeRight;
            v.levelLeft = v.levelRight = c.level;
            ++i;
        }
    };
    setUp();
    std::vector<float> expected(2 * kFrames, 0.0f);
    for (std::int32_t done = 0, n = first; done < kFrames; done += n, n = kStretch) {
        n = std::min(n, kFrames - done);
        mix(expected.data() + 2 * done, n);
    }
    std::vector<Voice> expectedVoices(voices(), voices() + kVoiceCount);
    setUp();
    std::vector<float> out(2 * kFrames, 0.0f);
    mixInStretches(out.data(), kFrames, kStretch, first);
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(voices(), expectedVoices.data(), kVoiceCount * sizeof(Voice)), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstStretch, Stretches,
                         ::testing::Combine(kEveryPath, ::testing::Values(44, 1, 17, 43)));

// Random looped and ping-pong voices, steady or ramping, with random steps and
// positions. The loops are short, so most blocks hold a boundary, and the steps' low
// fraction bits (which the boundary count drops) are random.
struct RandomVoices {
    std::vector<OwnedSample> samples;
    std::vector<Voice> start;
    std::int32_t tick; // frames to mix: one tick of 432..3445 frames
};

RandomVoices randomVoices(std::mt19937& random) {
    auto uniform = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
    };
    std::vector<std::int16_t> frames(4096);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>(std::sin(i * 0.37) * 30000);
    RandomVoices r;
    r.samples.reserve(kVoiceCount);
    r.start.resize(kVoiceCount);
    for (int i = 0; i < kVoiceCount; ++i) {
        const std::uint8_t type = uniform(0, 3) == 0 ? kXmLoopPingPong : kXmLoopForward;
        const std::uint32_t loopStart = uniform(0, 3) == 0 ? 0 : uniform(1, 200);
        const std::uint32_t loopLength = uniform(1, 3) == 1 ? uniform(1, 8) : uniform(9, 300);
        const std::uint32_t length = loopStart + loopLength;
        r.samples.emplace_back(std::vector<std::int16_t>(frames.begin(), frames.begin() + length),
                               type, loopStart, loopLength);
        Voice& v = r.start[static_cast<std::size_t>(i)];
        v.index = i;
        v.sample = &r.samples.back().sample;
        v.direction = type == kXmLoopPingPong && uniform(0, 1) ? VoiceDirection::Backward
                                                               : VoiceDirection::Forward;
        // Slow voices near a boundary drift most between the counts.
        const bool slow = uniform(0, 1) == 0;
        v.stepInt = slow ? 0 : static_cast<std::int32_t>(uniform(0, 3));
        v.stepFrac = slow ? uniform(1u << 12, 1u << 28) : uniform(0, 0xffffffffu);
        v.positionInt = static_cast<std::int32_t>(
            loopStart + (slow ? (v.direction == VoiceDirection::Forward ? loopLength - 1 : 0)
                              : uniform(0, loopLength - 1)));
        v.positionFrac = uniform(0, 0xffffffffu);
        v.volumeLeft = static_cast<std::int32_t>(uniform(1, 255));
        v.volumeRight = static_cast<std::int32_t>(uniform(0, 255));
        const bool steady = uniform(0, 3) != 0;
        v.rampTargetLeft = steady ? v.volumeLeft : 0;
        v.rampTargetRight = steady ? v.volumeRight : 0;
        v.levelLeft = steady ? static_cast<std::uint32_t>(v.volumeLeft) * 256 : 0;
        v.levelRight = steady ? static_cast<std::uint32_t>(v.volumeRight) * 256 : 0;
        // A third carry unrounded gains, which the single-precision mixer takes instead.
        v.fineGains = uniform(0, 2) == 0;
        if (v.fineGains) {
            v.gainLeft = static_cast<float>(uniform(1, 1u << 20)) / static_cast<float>(1u << 20);
            v.gainRight = static_cast<float>(uniform(0, 1u << 20)) / static_cast<float>(1u << 20);
            v.rampGainLeft = steady ? v.gainLeft : 0.0f;
            v.rampGainRight = steady ? v.gainRight : 0.0f;
            v.levelLeft = steady ? levelOfGain(v.gainLeft) : 0;
            v.levelRight = steady ? levelOfGain(v.gainRight) : 0;
        }
    }
    r.tick = static_cast<std::int32_t>(uniform(432, 3445));
    return r;
}

// Every voice of `voices` in the same state as in `expected`, and the same samples.
void expectSameMix(const std::vector<float>& out, const std::vector<float>& expected,
                   const Voice* voices, const std::vector<Voice>& expectedVoices, int round) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        ASSERT_EQ(out[k], expected[k]) << "round " << round << ", frame " << k / 2;
    }
    for (int i = 0; i < kVoiceCount; ++i) {
        ASSERT_EQ(
            std::memcmp(&voices[i], &expectedVoices[static_cast<std::size_t>(i)], sizeof(Voice)), 0)
            << "round " << round << ", voice " << i;
    }
}

// A whole tick mixed in one batched call gives the samples and voice states of one
// call per 44-frame block, for every voice.
TEST_P(Stretches, RandomVoicesMatchOneCallPerBlock) {
    const std::int32_t first = std::get<1>(GetParam());
    constexpr std::int32_t kBlock = 44;
    std::mt19937 random(static_cast<std::uint32_t>(first) * 7919u + 1u);
    for (int round = 0; round < 100; ++round) {
        const RandomVoices r = randomVoices(random);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> expected(2 * static_cast<std::size_t>(r.tick), 0.0f);
        for (std::int32_t done = 0, n = first; done < r.tick; done += n, n = kBlock) {
            n = std::min(n, r.tick - done);
            mix(expected.data() + 2 * done, n);
        }
        const std::vector<Voice> expectedVoices(voices(), voices() + kVoiceCount);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> out(expected.size(), 0.0f);
        mixInStretches(out.data(), r.tick, kBlock, first);
        expectSameMix(out, expected, voices(), expectedVoices, round);
    }
}

// The same tick through this path and through the scalar loops: the same samples and
// voice states, bit for bit.
TEST_P(Stretches, RandomVoicesMatchTheScalarPath) {
    const std::int32_t first = std::get<1>(GetParam());
    constexpr std::int32_t kBlock = 44;
    std::mt19937 random(static_cast<std::uint32_t>(first) * 104729u + 3u);
    OnPath scalar(MixPath::Scalar);
    for (int round = 0; round < 50; ++round) {
        const RandomVoices r = randomVoices(random);
        std::copy(r.start.begin(), r.start.end(), scalar.voices());
        std::vector<float> expected(2 * static_cast<std::size_t>(r.tick), 0.0f);
        scalar.mixInStretches(expected.data(), r.tick, kBlock, first);
        const std::vector<Voice> expectedVoices(scalar.voices(), scalar.voices() + kVoiceCount);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> out(expected.size(), 0.0f);
        mixInStretches(out.data(), r.tick, kBlock, first);
        expectSameMix(out, expected, voices(), expectedVoices, round);
    }
}

// Single precision: the samples of the double-precision path within float
// rounding, the same samples however the frames are cut into calls, and the same
// on every path.
class SingleMixer : public ::testing::TestWithParam<MixPath>, public OnPath {
  protected:
    SingleMixer() : OnPath(GetParam(), MixPrecision::Single) {}
    void SetUp() override { skipUnavailable(GetParam()); }
};

struct SingleCase {
    const char* name;
    std::uint8_t loopType;
    VoiceDirection direction;
    std::int32_t positionInt; // beyond the loop end: an offset there
    std::int32_t stepInt;
    std::uint32_t stepFrac;
    std::int32_t volumeLeft, volumeRight;
    std::uint32_t level;                // starting level of both sides
    std::int32_t laterLeft, laterRight; // volumes set after the first 60 frames
};

TEST_P(SingleMixer, FollowsTheDoublePathWithinRounding) {
    constexpr std::int32_t kFirst = 60, kFrames = 1500;
    std::vector<std::int16_t> frames(300);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>(std::sin(static_cast<double>(i) * 0.21) * 30000);
    const OwnedSample forward(frames, kXmLoopForward, 100, 150);
    const OwnedSample pingPong(frames, kXmLoopPingPong, 40, 120);
    const OwnedSample once(frames, kXmLoopNone, 0, 0);
    const SingleCase cases[] = {
        {"forward loop, steady", kXmLoopForward, VoiceDirection::Forward, 10, 1, 0x40000000u, 255,
         128, 255 * 256, 255, 128},
        {"forward loop, fast", kXmLoopForward, VoiceDirection::Forward, 120, 37, 0x12345678u, 90,
         90, 90 * 256, 90, 90},
        {"offset past the loop end", kXmLoopForward, VoiceDirection::Forward, 260, 0, 0x9e3779b9u,
         200, 200, 200 * 256, 200, 200},
        {"ping-pong turns at both ends", kXmLoopPingPong, VoiceDirection::Forward, 50, 2,
         0x9e3779b9u, 40, 200, 255 * 256, 40, 200},
        {"ping-pong on its way back", kXmLoopPingPong, VoiceDirection::Backward, 150, 0,
         0xc0000000u, 180, 60, 180 * 256, 180, 60},
        {"sample end stops the voice", kXmLoopNone, VoiceDirection::Forward, 0, 0, 0x7fffffffu, 255,
         255, 100 * 256, 255, 255},
        {"note start ramps in", kXmLoopForward, VoiceDirection::Forward, 0, 1, 0, 255, 255, 0, 255,
         255},
        {"new target in the middle of a ramp", kXmLoopForward, VoiceDirection::Forward, 0, 0,
         0x80000000u, 255, 10, 0, 20, 240},
        {"fade out to silence", kXmLoopPingPong, VoiceDirection::Forward, 60, 1, 0x1000u, 100, 100,
         100 * 256, 0, 0},
        {"no step", kXmLoopForward, VoiceDirection::Forward, 140, 0, 0, 64, 64, 64 * 256, 64, 64},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const XmSample& sample = c.loopType == kXmLoopForward    ? forward.sample
                                 : c.loopType == kXmLoopPingPong ? pingPong.sample
                                                                 : once.sample;
        auto run = [&](OnPath& on) {
            music::clearVoices(on.voices());
            Voice& v = on.voices()[3];
            v.sample = &sample;
            v.direction = c.direction;
            v.positionInt = c.positionInt;
            v.stepInt = c.stepInt;
            v.stepFrac = c.stepFrac;
            v.volumeLeft = c.volumeLeft;
            v.volumeRight = c.volumeRight;
            v.levelLeft = v.levelRight = c.level;
            std::vector<float> out(2 * kFrames, 0.0f);
            on.mix(out.data(), kFirst);
            v.volumeLeft = c.laterLeft;
            v.volumeRight = c.laterRight;
            for (std::int32_t at = kFirst; at < kFrames; at += 44) {
                on.mix(out.data() + 2 * at, std::min(44, kFrames - at));
            }
            return std::make_pair(out, v);
        };
        OnPath reference(MixPath::Scalar, MixPrecision::Double);
        const auto [expected, expectedVoice] = run(reference);
        const auto [out, voice] = run(*this);
        // A frame's value and gains in float against double: a few units of the
        // float's last place at full scale; a ramp's level rounded at call ends
        // in the double path: 1/65,280 of the gain.
        for (std::size_t k = 0; k < out.size(); ++k) {
            ASSERT_NEAR(out[k], expected[k], 0.05 + std::fabs(expected[k]) / 65280.0)
                << "frame " << k / 2;
        }
        EXPECT_EQ(voice.sample, expectedVoice.sample);
        EXPECT_EQ(voice.direction, expectedVoice.direction);
        EXPECT_EQ(voice.positionInt, expectedVoice.positionInt);
        EXPECT_EQ(voice.rampFramesLeft, expectedVoice.rampFramesLeft);
        EXPECT_EQ(voice.levelLeft, expectedVoice.levelLeft);
    }
}

TEST_P(SingleMixer, RandomVoicesGiveTheSameSamplesHoweverCut) {
    std::mt19937 random(20261213u);
    for (int round = 0; round < 100; ++round) {
        const RandomVoices r = randomVoices(random);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> expected(2 * static_cast<std::size_t>(r.tick), 0.0f);
        mix(expected.data(), r.tick);
        const std::vector<Voice> expectedVoices(voices(), voices() + kVoiceCount);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> out(expected.size(), 0.0f);
        for (std::int32_t done = 0; done < r.tick;) {
            const std::int32_t n = std::min(
                r.tick - done, std::uniform_int_distribution<std::int32_t>(1, 300)(random));
            mix(out.data() + 2 * done, n);
            done += n;
        }
        expectSameMix(out, expected, voices(), expectedVoices, round);
    }
}

TEST_P(SingleMixer, RandomVoicesMatchTheScalarPath) {
    std::mt19937 random(7u);
    OnPath scalar(MixPath::Scalar, MixPrecision::Single);
    for (int round = 0; round < 100; ++round) {
        const RandomVoices r = randomVoices(random);
        std::copy(r.start.begin(), r.start.end(), scalar.voices());
        std::vector<float> expected(2 * static_cast<std::size_t>(r.tick), 0.0f);
        scalar.mix(expected.data(), r.tick);
        const std::vector<Voice> expectedVoices(scalar.voices(), scalar.voices() + kVoiceCount);
        std::copy(r.start.begin(), r.start.end(), voices());
        std::vector<float> out(expected.size(), 0.0f);
        mix(out.data(), r.tick);
        expectSameMix(out, expected, voices(), expectedVoices, round);
    }
}

// Unrounded gains reach the output as they stand once the ramp in is over,
// however far below one 255th of full scale they are.
TEST_P(SingleMixer, UnroundedGainsReachTheOutput) {
    constexpr std::int32_t kFrames = 600;
    const OwnedSample flat(std::vector<std::int16_t>(64, 1000), kXmLoopForward, 0, 64);
    const std::pair<float, float> gains[] = {
        {0.3f / 255, 0.3f / 255}, {1.5f / 255, 0.25f / 255}, {0.0f, 37.7f / 255}, {0.9f, 0.01f}};
    for (const auto& [left, right] : gains) {
        SCOPED_TRACE(testing::Message() << left << ", " << right);
        music::clearVoices(voices());
        Voice& v = voices()[7];
        v.sample = &flat.sample;
        v.fineGains = true;
        v.gainLeft = left;
        v.gainRight = right;
        std::vector<float> out(2 * kFrames, 0.0f);
        for (std::int32_t at = 0; at < kFrames; at += 100) mix(out.data() + 2 * at, 100);
        for (std::int32_t k = kFrames - 300; k < kFrames; ++k) { // long past the ramp in
            ASSERT_FLOAT_EQ(out[2 * static_cast<std::size_t>(k)], 1000 * left) << "frame " << k;
            ASSERT_FLOAT_EQ(out[2 * static_cast<std::size_t>(k) + 1], 1000 * right)
                << "frame " << k;
        }
        EXPECT_LT(std::fabs(out[0]), std::fabs(1000 * left) + 1e-6f); // ramps in from silence
        EXPECT_EQ(v.rampFramesLeft, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SingleMixer, kEveryPath, nameOfPath);

struct PrecisionCase {
    ReplayRules rules;
    MixPrecision asked;
    MixPrecision chosen;
};

TEST(MixPrecisionChoice, AutomaticFollowsTheRules) {
    const PrecisionCase cases[] = {
        {ReplayRules::Demo, MixPrecision::Automatic, MixPrecision::Double},
        {ReplayRules::FastTracker2, MixPrecision::Automatic, MixPrecision::Single},
        {ReplayRules::Demo, MixPrecision::Single, MixPrecision::Single},
        {ReplayRules::FastTracker2, MixPrecision::Double, MixPrecision::Double},
    };
    for (const PrecisionCase& c : cases) {
        const Player player{{.precision = c.asked, .rules = c.rules}};
        EXPECT_EQ(player.precision, c.chosen) << rulesName(c.rules);
    }
}

} // namespace
} // namespace tarvo::music
