/*
 * Checks the position, outer size and styles that windowShape gives a 1280 by 720 picture,
 * windowed and full screen.
 */
#include "platform/window/window.h"

#include <gtest/gtest.h>

namespace tarvo::platform {
namespace {

TEST(WindowShape, WindowedIsCentredByItsClientRectangle) {
    // With these metrics: x = (1920 - 1280) / 2 = 320, y = (1080 - 720) / 2 = 180, width = 1280 +
    // 2 · 3 = 1286, height = 720 + 2 · 3 + 23 = 749.
    const ScreenMetrics m{1920, 1080, 3, 3, 23};
    const WindowShape s = windowShape(false, m);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 180);
    EXPECT_EQ(s.width, 1286);
    EXPECT_EQ(s.height, 749);
    EXPECT_EQ(s.clientWidth, 1280);
    EXPECT_EQ(s.clientHeight, 720);
    EXPECT_TRUE(s.caption && s.systemMenu && s.minimiseBox);
    EXPECT_FALSE(s.topmost);
}

TEST(WindowShape, OddAndSmallScreensTruncateTowardsZero) {
    // (1281 - 1280) / 2 truncates to 0, and (723 - 720) / 2 truncates to 1.
    EXPECT_EQ(windowShape(false, {1281, 721, 0, 0, 0}).x, 0);
    EXPECT_EQ(windowShape(false, {1283, 723, 0, 0, 0}).y, 1);
    // A screen smaller than the picture: (1024 - 1280) / 2 = -128, (600 - 720) / 2 = -60;
    // (1023 - 1280) / 2 truncates to -128, not -129.
    EXPECT_EQ(windowShape(false, {1024, 600, 0, 0, 0}).x, -128);
    EXPECT_EQ(windowShape(false, {1023, 599, 0, 0, 0}).x, -128);
    EXPECT_EQ(windowShape(false, {1023, 599, 0, 0, 0}).y, -60);
}

TEST(WindowShape, FullScreenIsATopmostPopupAtTheOrigin) {
    const WindowShape s = windowShape(true, {1920, 1080, 3, 3, 23});
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    // Full screen, the window is exactly the picture's size, with nothing added from the metrics.
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_TRUE(s.topmost);
    EXPECT_FALSE(s.caption || s.systemMenu || s.minimiseBox);
}

} // namespace
} // namespace tarvo::platform
