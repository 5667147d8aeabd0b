/*
 * Checks the falling-gear field: initialisation draws each gear's position, speed and spin offsets
 * from a seeded generator, and each update places and draws every gear at its current position
 * before moving it down by speed × frame time. Gears reaching y ≤ -15 respawn at y = 15 with three
 * fresh draws. Recorder stands in for the drawer and stores each placement plus a draw count.
 * Tests compare copies of the generator to pin down exactly how many values each step consumes.
 */
#include "scene/gear_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::scene {
namespace {

struct Recorder : GearDrawer {
    std::vector<GearPlacement> placements;
    int draws = 0;
    void place(const GearPlacement& p) override { placements.push_back(p); }
    void draw() override { ++draws; }
};

// Seeds the caller's generator so later draws continue from where initialisation stopped.
GearField seededField(std::uint32_t seed, platform::Random& random) {
    random.seed(seed);
    GearField field;
    initialiseGearField(field, random);
    return field;
}

TEST(GearField, InitialisationSpreadsGearsOverTheVolume) {
    platform::Random random;
    // Checks the ranges x in [-10, 10], z in [10, 25] and speed in [0.5, 3]. Y must spread past
    // ±13 in both directions.
    const GearField field = seededField(2024, random);
    float lowY = 100, highY = -100;
    for (const FieldGear& g : field.gears) {
        EXPECT_GE(g.x, -10.0f);
        EXPECT_LE(g.x, 10.0f);
        EXPECT_GE(g.z, 10.0f);
        EXPECT_LE(g.z, 25.0f);
        EXPECT_GE(g.speed, 0.5f);
        EXPECT_LE(g.speed, 3.0f);
        EXPECT_EQ(g.xSpinOffset, -1.0f);
        EXPECT_EQ(g.ySpinOffset, -1.0f);
        EXPECT_TRUE(g.visible);
        lowY = std::min(lowY, g.y);
        highY = std::max(highY, g.y);
    }
    EXPECT_LT(lowY, -13.0f);
    EXPECT_GT(highY, 13.0f);
}

TEST(GearField, InitialisationDrawsSixValuesPerGear) {
    platform::Random a, b;
    seededField(7, a);
    b.seed(7);
    // Advancing a second generator by 6 draws per gear must leave it in step with the one
    // initialisation used.
    for (int i = 0; i < 6 * kGearCount; ++i) b.next();
    EXPECT_EQ(a.next(), b.next());
}

TEST(GearField, RandomInRangeReachesBothEnds) {
    // Walks one generator until it is about to give 0 and 32767; at those states the
    // range's own ends come out exactly.
    platform::Random walk;
    walk.seed(99);
    bool low = false, high = false;
    // Capped at 2^22 steps. The loop stops once both ends have been seen.
    for (int i = 0; i < (1 << 22) && !(low && high); ++i) {
        // probe peeks at the next raw value; here maps that same state into a range, so each check
        // sees exactly the draw that produced 0 or kMax.
        platform::Random probe = walk, here = walk;
        const int n = probe.next();
        if (n == 0) {
            EXPECT_EQ(randomInRange(here, -10.0f, 10.0f), -10.0f);
            low = true;
        } else if (n == platform::Random::kMax) {
            EXPECT_EQ(randomInRange(here, 0.5f, 3.0f), 3.0f);
            high = true;
        }
        walk.next();
    }
    EXPECT_TRUE(low && high);
    // (a, a) gives a and still draws one value.
    platform::Random r, reference;
    // A degenerate range returns its bound but still consumes one value, keeping the stream
    // aligned with the reference.
    r.seed(99), reference.seed(99);
    EXPECT_EQ(randomInRange(r, -1.0f, -1.0f), -1.0f);
    reference.next();
    EXPECT_EQ(r.next(), reference.next());
}

TEST(GearField, PlacesBeforeMovingAndSpinsByIndex) {
    platform::Random random;
    GearField field = seededField(5, random);
    field.gears[3].y = 2.0f;
    field.gears[3].speed = 2.0f;
    Recorder rec;
    // Gear 3 starts at y = 2 with speed 2 and a frame time of 0.5. Its placement shows y = 2, then
    // it moves to 2 - 2 × 0.5 = 1. X and Y rotations are the clock plus the -1 offsets, and Z is
    // the clock plus the index 3.
    updateAndDrawGearField(field, random, {.sceneClock = 0.25f, .frameTime = 0.5f}, rec);
    ASSERT_EQ(rec.placements.size(), 200u);
    EXPECT_EQ(rec.draws, 200);
    const GearPlacement& p = rec.placements[3];
    EXPECT_FLOAT_EQ(p.y, 2.0f); // where it was before this run's move
    EXPECT_FLOAT_EQ(p.rotationX, 0.25f - 1.0f);
    EXPECT_FLOAT_EQ(p.rotationY, 0.25f - 1.0f);
    EXPECT_FLOAT_EQ(p.rotationZ, 0.25f + 3.0f);
    EXPECT_FLOAT_EQ(field.gears[3].y, 1.0f); // fell by speed x frame time
}

TEST(GearField, TwoRunsPerFrameAreOneMoveApart) {
    platform::Random random;
    GearField field = seededField(11, random);
    for (FieldGear& g : field.gears) g.y = 0.0f;
    Recorder first, second;
    // Two calls in one frame move twice. The second placement is at -speed × 0.1 and the final y
    // is -2 × speed × 0.1.
    updateAndDrawGearField(field, random, {.sceneClock = 0.0f, .frameTime = 0.1f}, first);
    updateAndDrawGearField(field, random, {.sceneClock = 0.0f, .frameTime = 0.1f}, second);
    for (int i = 0; i < kGearCount; ++i) {
        EXPECT_FLOAT_EQ(second.placements[i].y, -field.gears[i].speed * 0.1f) << i;
        EXPECT_FLOAT_EQ(field.gears[i].y, -2.0f * field.gears[i].speed * 0.1f) << i;
    }
}

struct RespawnCase {
    const char* name;
    float y, speed, frameTime;
    bool respawns;
};

class GearRespawn : public ::testing::TestWithParam<RespawnCase> {};

TEST_P(GearRespawn, AtOrBelowMinus15StartsAgainAtExactly15) {
    const RespawnCase& c = GetParam();
    platform::Random random;
    GearField field = seededField(3, random);
    // Other gears are frozen at y 0 so only gear 0 can respawn and draw values.
    for (FieldGear& g : field.gears) g.y = 0.0f, g.speed = 0.0f;
    field.gears[0].y = c.y;
    field.gears[0].speed = c.speed;
    Recorder rec;
    // A copy taken before the update replays the three draws the respawn should make.
    platform::Random before = random;
    updateAndDrawGearField(field, random, {.sceneClock = 0.0f, .frameTime = c.frameTime}, rec);
    const FieldGear& g = field.gears[0];
    if (c.respawns) {
        EXPECT_EQ(g.y, 15.0f);
        // Three new draws: x, z, speed, in that order.
        const float x = randomInRange(before, -10.0f, 10.0f);
        const float z = randomInRange(before, 10.0f, 25.0f);
        const float speed = randomInRange(before, 0.5f, 3.0f);
        EXPECT_EQ(g.x, x);
        EXPECT_EQ(g.z, z);
        EXPECT_EQ(g.speed, speed);
        EXPECT_EQ(g.xSpinOffset, -1.0f);
        EXPECT_TRUE(g.visible);
    } else {
        EXPECT_GT(g.y, -15.0f);
        EXPECT_EQ(random.next(), before.next()); // nothing drawn
    }
}

// -14 minus 1 × 1 reaches exactly -15 and respawns; 0.999 stops at -14.999 and does not. 10 - 3 ×
// 60 respawns at 15, not at some place below it. A zero frame time never moves a gear.
INSTANTIATE_TEST_SUITE_P(
    Cases, GearRespawn,
    ::testing::Values(RespawnCase{"exactly_minus_15", -14.0f, 1.0f, 1.0f, true},
                      RespawnCase{"just_above", -14.0f, 1.0f, 0.999f, false},
                      RespawnCase{"long_stall", 10.0f, 3.0f, 60.0f, true},
                      RespawnCase{"zero_frame_time", -14.999f, 3.0f, 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GearField, OffsetAndScaleOnlyAffectThePlacement) {
    platform::Random random;
    GearField field = seededField(8, random);
    const GearField before = field;
    Recorder rec;
    // With frame time 0 nothing moves, so each placement must be the stored position plus the
    // offset, with scale 0.5, while the stored y is unchanged.
    updateAndDrawGearField(field, random,
                           {.sceneClock = 0.0f,
                            .frameTime = 0.0f,
                            .offsetX = 1.0f,
                            .offsetY = 2.0f,
                            .offsetZ = 3.0f,
                            .scale = 0.5f},
                           rec);
    for (int i = 0; i < kGearCount; ++i) {
        EXPECT_EQ(rec.placements[i].x, before.gears[i].x + 1.0f);
        EXPECT_EQ(rec.placements[i].y, before.gears[i].y + 2.0f);
        EXPECT_EQ(rec.placements[i].z, before.gears[i].z + 3.0f);
        EXPECT_EQ(rec.placements[i].scale, 0.5f);
        EXPECT_EQ(field.gears[i].y, before.gears[i].y);
    }
}

} // namespace
} // namespace tarvo::scene
