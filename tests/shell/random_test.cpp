/*
 * Checks the generator's output range and spread for one seed, and that a sequence depends only on
 * its seed: equal seeds repeat each other, and a neighbouring seed differs almost everywhere.
 */
#include "platform/clock/random.h"

#include <gtest/gtest.h>

#include <array>

namespace tarvo::platform {
namespace {

TEST(Random, CoversZeroTo32767AndNothingElse) {
    Random r;
    r.seed(123456789u);
    int lowest = Random::kMax, highest = 0;
    std::array<int, 8> buckets{};
    for (int i = 0; i < 200'000; ++i) {
        const int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        // 32768 values fall into 8 buckets of 4096 each, so 200000 draws give 25000 per bucket on
        // average, and each bucket may be off by at most 1000.
        ++buckets[v / 4096];
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    for (int b : buckets) EXPECT_NEAR(b, 25'000, 1'000);
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
    Random a, b, c;
    a.seed(42);
    b.seed(42);
    c.seed(43);
    int differences = 0;
    for (int i = 0; i < 100; ++i) {
        const int va = a.next();
        EXPECT_EQ(va, b.next());
        differences += va != c.next();
    }
    EXPECT_GT(differences, 90);
}

} // namespace
} // namespace tarvo::platform
