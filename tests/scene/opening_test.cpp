/*
 * Tests the opening sequence's three timed phases and the frame step that joins them. Curtains
 * start 1000 wide and shrink at 120 per second until they clamp to zero and open. The lit box then
 * moves its offset up by 1 and its distance down by 0.8 per second, and snaps to rest on the call
 * after the distance passes 1.01, which also shows the title. The title's alpha then rises at 40
 * per second up to 255, and its colour puts that alpha over white.
 */
#include "scene/opening.h"

#include <gtest/gtest.h>

namespace tarvo::scene {
namespace {

TEST(Opening, CurtainsShrinkAt120PixelsPerSecondAndOpenAtZero) {
    OpeningState s;
    shrinkCurtains(s, 0.5f);
    // Half a second at 120 per second removes 60, so 1000 becomes 940.
    EXPECT_FLOAT_EQ(s.curtainWidth, 940.0f);
    EXPECT_FALSE(s.curtainsOpen);
    shrinkCurtains(s, 0.0f);
    EXPECT_FLOAT_EQ(s.curtainWidth, 940.0f);
    shrinkCurtains(s, 10.0f); // a stall: clamped to exactly 0
    EXPECT_EQ(s.curtainWidth, 0.0f);
    EXPECT_TRUE(s.curtainsOpen);
}

TEST(Opening, CurtainsAtFourSecondsLeave260RowsEach) {
    OpeningState s;
    // 240 sixtieths make 4 s, so 480 is removed and 520 is left.
    for (int i = 0; i < 240; ++i) shrinkCurtains(s, 1.0f / 60.0f);
    // Each band is centred on an edge, so half of its width covers the picture.
    EXPECT_NEAR(s.curtainWidth / 2, 260.0f, 0.01f);
}

TEST(Opening, ZoomGlidesInThenSnapsToRestAndStartsTheTitle) {
    OpeningState s;
    s.curtainsOpen = true;
    zoomLitBox(s, 1.0f);
    EXPECT_FLOAT_EQ(s.litBoxOffset, -6.0f);
    EXPECT_FLOAT_EQ(s.litBoxDistance, 6.2f);
    // The snap is not checked in the call that crosses the threshold, so the distance can go far
    // below 1.
    zoomLitBox(s, 100.0f); // far past the threshold, even negative
    EXPECT_FLOAT_EQ(s.litBoxDistance, 6.2f - 80.0f);
    EXPECT_FALSE(s.titleShown);
    const float offset = s.litBoxOffset;
    zoomLitBox(s, 0.5f); // the next frame snaps and keeps the offset
    EXPECT_EQ(s.litBoxDistance, 1.0f);
    EXPECT_EQ(s.litBoxOffset, offset);
    EXPECT_TRUE(s.titleShown);
    zoomLitBox(s, 0.5f);
    EXPECT_EQ(s.litBoxDistance, 1.0f);
    EXPECT_EQ(s.litBoxOffset, offset);
}

TEST(Opening, ZoomTakesAboutSevenAndAHalfSeconds) {
    OpeningState s;
    int frames = 0;
    while (!s.titleShown && frames < 10000) {
        zoomLitBox(s, 1.0f / 60.0f);
        ++frames;
    }
    // Travelling from distance 7 to 1.01 at 0.8 per second takes 5.99 / 0.8, about 7.49 s, and the
    // offset grows by the same number of seconds.
    EXPECT_NEAR(frames / 60.0, (7.0 - 1.01) / 0.8, 0.05);
    EXPECT_NEAR(s.litBoxOffset, -7.0f + (7.0f - 1.01f) / 0.8f, 0.05f);
}

struct ColourCase {
    float alpha;
    std::uint32_t colour;
};

class TitleColour : public ::testing::TestWithParam<ColourCase> {};

// Alpha 0.5 rounds to 0, 1.5 and 2.5 both round to 2, and 2.51 rounds to 3.
TEST_P(TitleColour, RoundsHalfToEvenIntoTheTopByte) {
    OpeningState s;
    s.titleAlpha = GetParam().alpha;
    EXPECT_EQ(titleColour(s), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleColour,
    ::testing::Values(ColourCase{0.0f, 0x00FFFFFF}, ColourCase{0.5f, 0x00FFFFFF},
                      ColourCase{1.5f, 0x02FFFFFF}, ColourCase{2.5f, 0x02FFFFFF},
                      ColourCase{2.51f, 0x03FFFFFF}, ColourCase{254.5f, 0xFEFFFFFF},
                      ColourCase{255.0f, 0xFFFFFFFF}));

TEST(Opening, TitleFadesAt40PerSecondAndNeverPasses255) {
    OpeningState s;
    fadeTitle(s, 0.0f);
    EXPECT_EQ(titleColour(s), 0x00FFFFFFu);
    fadeTitle(s, 1.0f);
    EXPECT_FLOAT_EQ(s.titleAlpha, 40.0f);
    fadeTitle(s, 10.0f);
    EXPECT_EQ(s.titleAlpha, 255.0f);
    EXPECT_EQ(titleColour(s), 0xFFFFFFFFu);
}

// The frame's hooks in their order: the curtain step while closed, otherwise the lit box
// step with the title step once the box is at rest.
void openingFrame(OpeningState& s, float frameTime) {
    // The curtain step and the box step never run in the same frame, so the box starts moving on
    // the frame after the curtains open.
    if (s.curtainsOpen) {
        zoomLitBox(s, frameTime);
        if (s.titleShown) fadeTitle(s, frameTime);
    } else {
        shrinkCurtains(s, frameTime);
    }
}

TEST(Opening, PhasesFollowEachOtherOnceAtTheirTimes) {
    OpeningState s;
    int frame = 0, opened = -1, atRest = -1, opaque = -1;
    for (; frame < 60 * 30; ++frame) {
        openingFrame(s, 1.0f / 60.0f);
        if (opened < 0 && s.curtainsOpen) opened = frame;
        if (atRest < 0 && s.titleShown) atRest = frame;
        if (opaque < 0 && s.titleAlpha == 255.0f) opaque = frame;
    }
    // Opening takes 1000 / 120, about 8.33 s, and the fade to full alpha takes 255 / 40, or 6.375
    // s.
    EXPECT_NEAR(opened / 60.0, 1000.0 / 120.0, 0.05);
    EXPECT_NEAR((atRest - opened) / 60.0, (7.0 - 1.01) / 0.8, 0.05);
    EXPECT_NEAR((opaque - atRest) / 60.0, 255.0 / 40.0, 0.05);
    EXPECT_TRUE(s.curtainsOpen);
    EXPECT_EQ(s.litBoxDistance, 1.0f);
}

TEST(Opening, AZeroFrameChangesNothingInAnyPhase) {
    // The three states are fresh, mid-zoom and at rest with a half-faded title. Their fields are
    // listed in declaration order: width, open flag, offset, distance, title flag, alpha.
    for (OpeningState s : {OpeningState{}, OpeningState{0.0f, 1, -3.0f, 4.0f, 0, 0.0f},
                           OpeningState{0.0f, 1, 0.5f, 1.0f, 1, 100.0f}}) {
        const OpeningState before = s;
        openingFrame(s, 0.0f);
        EXPECT_EQ(s.curtainWidth, before.curtainWidth);
        EXPECT_EQ(s.litBoxOffset, before.litBoxOffset);
        EXPECT_EQ(s.litBoxDistance, before.litBoxDistance);
        EXPECT_EQ(s.titleAlpha, before.titleAlpha);
        EXPECT_EQ(s.titleShown, before.titleShown);
    }
}

} // namespace
} // namespace tarvo::scene
