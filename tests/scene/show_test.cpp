// The show rendered on the real device (SDL offscreen, Mesa's software renderer) with
// fixed frame times; pictures are read back.
#include "music/player.h"
#include "music/xm_module.h"
#include "platform/audio/sdl_ring_device.h"
#include "shell/app.h"
#include "tests/shell/offscreen_demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarvo::scene {
namespace {

constexpr float sixtieth = 1.0f / 60.0f;

class Show : public shell::OffscreenDemo {
  protected:
    void SetUp() override {
        OffscreenDemo::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(shell::startDevice(demo, error)) << error;
    }

    void frames(int count, float frameTime) {
        demo.frameClock.frameTime = frameTime;
        for (int i = 0; i < count; ++i) shell::renderFrame(demo);
    }
    // Moves every gear far above the view, so only the background, the box and the title show.
    void clearTheSky() {
        for (FieldGear& g : demo.frame.gearField.gears) {
            g.y = 1000.0f;
            g.speed = 0.0f;
        }
    }
    std::vector<gfx::Argb> backBuffer() {
        return demo.device->readPixels(*demo.resources.savedBackBuffer);
    }
    std::vector<gfx::Argb> sceneTarget() {
        return demo.device->readPixels(*demo.resources.sceneTarget.surface);
    }
    static bool black(gfx::Argb p) { return (p & 0x00FFFFFFu) == 0; }
};

TEST_F(Show, AtHalfASecondTheCurtainsCoverThePicture) {
    frames(30, sixtieth);
    const auto pixels = backBuffer();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), black));
    EXPECT_FALSE(demo.frame.opening.curtainsOpen);
}

TEST_F(Show, AtFourSecondsEachCurtainCovers260Rows) {
    // 4 s in one frame, then a frame that draws with the width it left: 1000 - 480 = 520.
    frames(1, 4.0f);
    frames(1, 0.0f);
    const auto pixels = backBuffer();
    const auto rowIsBlack = [&](int y) {
        return std::all_of(pixels.begin() + y * 1280, pixels.begin() + (y + 1) * 1280, black);
    };
    EXPECT_TRUE(rowIsBlack(0));
    EXPECT_TRUE(rowIsBlack(259));
    EXPECT_FALSE(rowIsBlack(260));
    EXPECT_FALSE(rowIsBlack(360));
    EXPECT_FALSE(rowIsBlack(459));
    EXPECT_TRUE(rowIsBlack(460));
    EXPECT_TRUE(rowIsBlack(719));
}

TEST_F(Show, SceneTargetIsGreyWhereNothingIsDrawn) {
    clearTheSky();
    frames(2, sixtieth);
    const auto pixels = sceneTarget();
    ASSERT_EQ(pixels.size(), 1024u * 1024u);
    EXPECT_TRUE(
        std::all_of(pixels.begin(), pixels.end(), [](gfx::Argb p) { return p == 0x00666666u; }));
}

TEST_F(Show, TheLitBoxAppearsFromTheFrameAfterTheCurtainsAreGone) {
    clearTheSky();
    OpeningState& o = demo.frame.opening;
    o.curtainWidth = 1.0f; // gone within this frame
    o.litBoxOffset = 0.0f; // and the box would be straight ahead
    o.litBoxDistance = 3.0f;
    frames(1, sixtieth);
    EXPECT_TRUE(o.curtainsOpen);
    const auto before = sceneTarget();
    EXPECT_EQ(before[512 * 1024 + 512], 0x00666666u); // the box was not drawn yet
    frames(1, 0.0f);
    const auto after = sceneTarget();
    EXPECT_NE(after[512 * 1024 + 512], 0x00666666u);
    EXPECT_EQ(after[5 * 1024 + 1000], 0x00666666u); // a corner stays background
}

TEST_F(Show, TheTitleLiesOverTheTopLeftQuarter) {
    clearTheSky();
    OpeningState& o = demo.frame.opening;
    o.curtainsOpen = true;
    o.curtainWidth = 0.0f;
    o.litBoxOffset = 5.0f; // the box out of the way, to the right
    o.litBoxDistance = 1.0f;
    o.titleShown = true;
    o.titleAlpha = 255.0f;
    frames(1, 0.0f);
    const auto pixels = sceneTarget();
    int inside = 0, outside = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const gfx::Argb p = pixels[y * 1024 + x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            const bool lettering = std::max({r, g, b}) > 0xB0 && std::abs(r - b) > 60;
            ((x < 512 && y < 512) ? inside : outside) += lettering;
        }
    EXPECT_GT(inside, 2000);
    EXPECT_EQ(outside, 0);
}

TEST_F(Show, TheNormalMapIsGeneratedAgainAfterADeviceReset) {
    frames(1, sixtieth);
    EXPECT_TRUE(demo.frame.normalMapReady);
    const auto original = demo.device->readPixels(*demo.resources.normalMapTarget.surface);
    // Unit normals facing out of the surface, packed into 0..1, written with alpha 1.
    ASSERT_EQ(original.size(), 256u * 256u);
    for (gfx::Argb p : original) {
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_GE(p & 0xFF, 0x80u);
    }

    demo.device->forceLost(true);
    EXPECT_EQ(demo.device->testCooperativeLevel(), gfx::CooperativeLevel::DeviceLost);
    demo.device->forceLost(false);
    ASSERT_EQ(demo.device->testCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    shell::releaseAllResources(demo);
    demo.device->reset(demo.presentDesc);
    shell::createAllResources(demo);
    EXPECT_FALSE(demo.frame.normalMapReady);

    frames(1, sixtieth);
    EXPECT_EQ(demo.device->readPixels(*demo.resources.normalMapTarget.surface), original);
}

// The device calls of one frame, with runs of the same line folded into "line xN".
std::vector<std::string> folded(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < trace.size()) {
        std::size_t j = i;
        while (j < trace.size() && trace[j] == trace[i]) ++j;
        out.push_back(j - i == 1 ? trace[i] : trace[i] + " x" + std::to_string(j - i));
        i = j;
    }
    return out;
}

TEST_F(Show, OneFrameRunsItsPassesInOrder) {
    clearTheSky(); // gears off screen are still drawn: the order does not depend on it
    std::vector<std::string> trace;
    demo.device->setTrace(&trace);
    frames(1, sixtieth); // the first frame: normal map, curtains
    demo.frame.opening.curtainsOpen = true;
    std::vector<std::string> later;
    demo.device->setTrace(&later);
    frames(1, sixtieth); // an open frame: the lit box instead of the curtains
    demo.device->setTrace(nullptr);

    const std::vector<std::string> first = {"target 256x256",
                                            "clear 00000000",
                                            "pass NormalMapShader 0",
                                            "draw triangles",
                                            "target 1280x720", // normal map
                                            "target 1024x1024",
                                            "clear 00666666",
                                            "draw mesh x200", // scene: gears
                                            "target 512x512",
                                            "clear 00666666",
                                            "pass DepthofField 3", // depth
                                            "pass SpecularBumpMapping 1",
                                            "draw mesh x201", // box, gears
                                            "target 512x512",
                                            "clear 00000000",
                                            "pass DepthofField 0",
                                            "draw strip",
                                            "target 512x512",
                                            "clear 00000000",
                                            "pass DepthofField 1",
                                            "draw strip",
                                            "target 512x512",
                                            "clear 00000000",
                                            "pass DepthofField 2",
                                            "draw strip",
                                            "target 1280x720",
                                            "clear FF000000",
                                            "pass FrameShader 0",
                                            "draw strip",
                                            "draw triangles x2",
                                            "present"}; // curtains
    EXPECT_EQ(folded(trace), first);

    const std::vector<std::string> open = {
        "target 1024x1024", "clear 00666666",  "draw mesh x200",      "pass SpecularBumpMapping 0",
        "draw mesh", // the lit box
        "target 512x512",   "clear 00666666",  "pass DepthofField 3", "pass SpecularBumpMapping 1",
        "draw mesh x201",   "target 512x512",  "clear 00000000",      "pass DepthofField 0",
        "draw strip",       "target 512x512",  "clear 00000000",      "pass DepthofField 1",
        "draw strip",       "target 512x512",  "clear 00000000",      "pass DepthofField 2",
        "draw strip",       "target 1280x720", "clear FF000000",      "pass FrameShader 0",
        "draw strip",       "present"};
    EXPECT_EQ(folded(later), open);
}

// The first frame starts the song on SDL's dummy audio device (it consumes sound in real
// time); the show and the playback thread then run side by side. Under ThreadSanitizer this
// is the running show with its music.
TEST_F(Show, TheFirstFrameStartsTheMusicAndTheShowRunsBesideIt) {
    audio::SdlRingDevice device;
    music::Player& player = demo.player;
    music::setOutputDevice(player, &device);
    frames(1, sixtieth);
    EXPECT_TRUE(demo.frame.musicStarted);
    ASSERT_EQ(music::playingModule(player), music::currentSong(player));
    ASSERT_NE(music::currentSong(player), nullptr);
    frames(10, sixtieth);
    EXPECT_EQ(music::playingModule(player), music::currentSong(player));
    EXPECT_TRUE(music::stopPlayback(player, music::currentSong(player)));
    music::setOutputDevice(player, nullptr);
}

} // namespace
} // namespace tarvo::scene
