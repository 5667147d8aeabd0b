// The page's parameters: what is taken, what is refused and why.
#include "web/page_options.h"

#include <gtest/gtest.h>

namespace {

using tarvo::web::parsePageOptions;

// One query that must be accepted, with the fps and seed it must yield; nullopt where the
// parameter is absent.
struct Accepted {
    const char* query;
    std::optional<int> fps;
    std::optional<std::uint32_t> seed;
};

TEST(PageOptions, TakesTheFrameRateAndTheSeedWithinTheirRanges) {
    // The leading '?' is optional, empty pieces between or after '&' are skipped, and both ends of
    // each range are taken, up to 4294967295 for the seed.
    const Accepted cases[] = {
        {"", std::nullopt, std::nullopt}, {"?", std::nullopt, std::nullopt},
        {"?fps=1", 1, std::nullopt},      {"fps=240", 240, std::nullopt},
        {"?seed=0&fps=30", 30, 0u},       {"?seed=4294967295", std::nullopt, 4294967295u},
        {"?fps=60&&seed=7&", 60, 7u},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = parsePageOptions(c.query, error);
        // A refused query is printed with its error text, so a failing case shows why it was
        // refused.
        ASSERT_TRUE(options) << c.query << ": " << error;
        EXPECT_EQ(options->fps, c.fps) << c.query;
        EXPECT_EQ(options->seed, c.seed) << c.query;
    }
}

TEST(PageOptions, RefusesValuesOutOfRangeUnknownNamesAndRepeats) {
    // Each query is paired with its exact error text. A value must be plain digits with no sign or
    // tail, and a name without '=' counts as an empty value. Names are case sensitive, and a
    // repeat is refused even with the same value.
    const std::pair<const char*, const char*> cases[] = {
        {"?fps=0", "fps must be a whole number from 1 to 240, not '0'"},
        {"?fps=241", "fps must be a whole number from 1 to 240, not '241'"},
        {"?fps=", "fps must be a whole number from 1 to 240, not ''"},
        {"?fps", "fps must be a whole number from 1 to 240, not ''"},
        {"?fps=+5", "fps must be a whole number from 1 to 240, not '+5'"},
        {"?fps=30x", "fps must be a whole number from 1 to 240, not '30x'"},
        {"?seed=-1", "seed must be a whole number from 0 to 4294967295, not '-1'"},
        {"?seed=4294967296", "seed must be a whole number from 0 to 4294967295, not '4294967296'"},
        {"?seed=99999999999999999999",
         "seed must be a whole number from 0 to 4294967295, not '99999999999999999999'"},
        {"?seed=1&seed=1", "seed is given twice"},
        {"?fps=30&fps=30", "fps is given twice"},
        {"?FPS=30", "unknown page parameter 'FPS' (the page takes fps and seed)"},
    };
    for (const auto& [query, reason] : cases) {
        std::string error;
        EXPECT_FALSE(parsePageOptions(query, error)) << query;
        EXPECT_EQ(error, reason) << query;
    }
}

} // namespace
