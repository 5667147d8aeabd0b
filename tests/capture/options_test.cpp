/*
 * Table-driven tests of parseOptions and frameCount. Each case gives an argument list, whether
 * parsing should succeed and, on success, the frame count it must yield; a refusal must leave a
 * non-empty reason in the error string. A second test checks that --help or -h gives a help result
 * whatever else is on the line, and that an ordinary parse leaves help unset.
 */
#include "tools/tarvo-capture/options.h"

#include <gtest/gtest.h>

namespace tarvo::capture {
namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    std::int64_t frames; // frameCount when ok
};

class CaptureOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CaptureOptionsTable, ParsesOrRefusesWithAReason) {
    const OptionsCase& c = GetParam();
    std::string error;
    const auto o = parseOptions(c.args, error);
    // ASSERT stops the case before *o is read when the outcome differs, and the streamed error
    // shows the reason for an unexpected refusal.
    ASSERT_EQ(o.has_value(), c.ok) << error;
    if (o) {
        EXPECT_EQ(frameCount(*o), c.frames);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// One second at the default rate yields 60 frames. 25 fps for 2.5 seconds yields 63, so the half
// frame counts. The list 30,1560,240 yields 1561, one past the largest index. A listed frame must
// lie below the span --seconds sets: 59 fits 60, 60 does not. The seed takes 4294967295 but not
// 4294967296 or -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureOptionsTable,
    ::testing::Values(
        OptionsCase{"defaults", {"--out", "d"}, true, 1800},
        OptionsCase{"fps_and_seconds", {"--out", "d", "--fps", "25", "--seconds", "2.5"}, true, 63},
        OptionsCase{"frames_set_the_span", {"--out", "d", "--frames", "30,1560,240"}, true, 1561},
        OptionsCase{
            "frames_within_seconds", {"--out", "d", "--seconds", "1", "--frames", "59"}, true, 60},
        OptionsCase{
            "frame_beyond_seconds", {"--out", "d", "--seconds", "1", "--frames", "60"}, false, 0},
        OptionsCase{"seed", {"--out", "d", "--seed", "4294967295", "--seconds", "1"}, true, 60},
        OptionsCase{"seed_too_large", {"--out", "d", "--seed", "4294967296"}, false, 0},
        OptionsCase{"seed_negative", {"--out", "d", "--seed", "-1"}, false, 0},
        OptionsCase{"missing_out", {"--fps", "30"}, false, 0},
        OptionsCase{"missing_value", {"--out"}, false, 0},
        OptionsCase{"stray_word", {"--out", "d", "extra"}, false, 0},
        OptionsCase{"unknown_option", {"--out", "d", "--size", "4"}, false, 0},
        OptionsCase{"fps_zero", {"--out", "d", "--fps", "0"}, false, 0},
        OptionsCase{"fps_text", {"--out", "d", "--fps", "60x"}, false, 0},
        OptionsCase{"seconds_negative", {"--out", "d", "--seconds", "-1"}, false, 0},
        OptionsCase{"empty_frame_item", {"--out", "d", "--frames", "1,,2"}, false, 0},
        OptionsCase{"negative_frame", {"--out", "d", "--frames", "-3"}, false, 0},
        OptionsCase{
            "video_with_frames", {"--out", "d", "--frames", "1", "--video", "a.mp4"}, false, 0},
        OptionsCase{"video", {"--out", "d", "--seconds", "1", "--video", "a.mp4"}, true, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// --help is an answer, not an error, wherever it stands and whatever surrounds it.
TEST(CaptureOptions, HelpNeedsNothingElse) {
    // The later lists hold a zero rate, a --seconds with no value, or no --out, each refused
    // alone, yet all still parse as help.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--fps", "0", "--help"}, {"--out", "d", "-h", "--seconds"}}) {
        std::string error;
        const auto o = parseOptions(args, error);
        // args.front() names the list that failed.
        ASSERT_TRUE(o.has_value()) << args.front() << ": " << error;
        EXPECT_TRUE(o->help);
    }
    std::string error;
    // The result is dereferenced unchecked, relying on a lone --out parsing as in the defaults
    // case.
    EXPECT_FALSE(parseOptions({"--out", "d"}, error)->help);
}

} // namespace
} // namespace tarvo::capture
