#include "shell/frame_clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace tarvo::shell {
namespace {

constexpr std::int64_t tenMegahertz = 10'000'000;

struct TickCase {
    const char* name;
    std::int64_t start;
    std::int64_t tick;
    float expected; // seconds
};

class FrameClockTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(FrameClockTicks, MeasuresTheRoundedDifference) {
    const TickCase& c = GetParam();
    FrameClock clock;
    startFrameClock(clock, tenMegahertz, c.start);
    tickFrameClock(clock, c.tick);
    EXPECT_FLOAT_EQ(clock.frameTime, c.expected);
    EXPECT_EQ(clock.lastReading, static_cast<float>(c.tick));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameClockTicks,
    ::testing::Values(
        TickCase{"equal readings", 5'000'000, 5'000'000, 0.0f},
        TickCase{"one frame at 60 Hz near start", 1'000, 1'000 + 166'667, 0.0166667f},
        // Near 10^12 counts a float's spacing is 65,536 counts: a 1 ms step vanishes...
        TickCase{"step below spacing near 1e12", 1'000'000'000'000, 1'000'000'010'000, 0.0f},
        // ...and a 10 ms step comes out as two spacings.
        TickCase{"10 ms near 1e12", 1'000'000'000'000, 1'000'000'100'000, 131'072.0f / 1e7f}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(FrameClock, StartsAtZeroAndNeverGoesBackwards) {
    FrameClock clock;
    EXPECT_EQ(clock.frameTime, 0.0f);
    startFrameClock(clock, tenMegahertz, 999'999'000'000);
    // Readings that grow by less than the float spacing, then jump: each frame time
    // is a whole number of spacings and never negative.
    std::int64_t reading = 999'999'000'000;
    for (int i = 0; i < 200; ++i) {
        reading += 16'667 + (i % 7) * 1'000;
        tickFrameClock(clock, reading);
        EXPECT_GE(clock.frameTime, 0.0f);
        const double counts = double(clock.frameTime) * 1e7;
        EXPECT_NEAR(counts / 65'536.0, std::round(counts / 65'536.0), 1e-3) << i;
    }
}

TEST(FrameClock, AdvancesByTheTrueTimeOnAverage) {
    FrameClock clock;
    const std::int64_t start = 1'000'000'000'000;
    startFrameClock(clock, tenMegahertz, start);
    double total = 0;
    std::int64_t reading = start;
    for (int i = 0; i < 600; ++i) {
        reading += 166'667; // 60 frames a second for 10 s
        tickFrameClock(clock, reading);
        total += clock.frameTime;
    }
    EXPECT_NEAR(total, 10.0, 0.01);
}

} // namespace
} // namespace tarvo::shell
