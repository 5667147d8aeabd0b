// Two demos in one process, each with its own player and song: the music belongs to
// the demo that plays it, not to the process.
#include "assets/asset_table.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::shell {
namespace {

using music::test::cell;
using music::test::simpleInstrument;
using music::test::square;

// A song unlike the demo's: one channel of slow arpeggios on a square wave.
std::vector<std::uint8_t> otherSong() {
    writers::XmSongDesc s;
    s.channels = 1;
    s.speed = 5;
    writers::XmPatternDesc p;
    p.rows = 8;
    for (int r = 0; r < 8; ++r)
        p.cells.push_back(cell(static_cast<std::uint8_t>(37 + r), 1, 0, 0, 0x47));
    s.patterns = {p};
    s.instruments = {simpleInstrument(square(96, 90), 0x01, 0, 96)};
    return writers::writeXm(s);
}

constexpr std::int64_t kFrames = 2 * music::kSampleRate;

// `image` played alone by a player of its own, in the pieces of a 60 Hz show.
std::vector<std::int16_t> alone(const void* image, std::size_t size) {
    music::Player player;
    EXPECT_TRUE(music::loadModuleFromMemory(player, image, static_cast<std::int32_t>(size)));
    music::OfflineRenderer renderer{player};
    EXPECT_TRUE(renderer.start(music::currentSong(player)));
    std::vector<std::int16_t> out(2 * kFrames);
    for (std::int64_t at = 0, k = 0; at < kFrames; ++k) {
        const std::int64_t n =
            std::min<std::int64_t>(music::framesForVideoFrame(k, 60), kFrames - at);
        renderer.render(out.data() + 2 * at, n);
        at += n;
    }
    return out;
}

// Opens the demo's hidden window and starts its device, resources and song.
void start(Demo& demo) {
    std::string error;
    ASSERT_TRUE(openWindow(demo, {.hidden = true}, error)) << error;
    ASSERT_TRUE(startDevice(demo, error)) << error;
}

TEST(TwoDemos, EachStartsItsOwnSongOnItsOwnOutputAndPlaysItAlone) {
    std::string error;
    ASSERT_TRUE(platform::openDisplay(platform::DisplayKind::any, error)) << error;
    const assets::Asset* demoSong = assets::find("song.xm");
    ASSERT_NE(demoSong, nullptr);
    const std::vector<std::uint8_t> other = otherSong();

    music::VirtualRingDevice speakersA, speakersB; // outlive the demos' players
    Demo a, b;
    music::setOutputDevice(a.player, &speakersA);
    music::setOutputDevice(b.player, &speakersB);

    // The first demo starts and draws its first frame; its graphics go (one GL context
    // is current at a time), its player plays on.
    start(a);
    renderFrame(a);
    shutdown(a);
    a.window.reset();

    // The second starts with a song of its own in place of the embedded one.
    start(b);
    music::freeModule(b.player, music::currentSong(b.player));
    ASSERT_TRUE(music::loadModuleFromMemory(b.player, other.data(),
                                            static_cast<std::int32_t>(other.size())))
        << music::errorText(b.player);
    renderFrame(b);

    ASSERT_NE(music::playingModule(a.player), nullptr);
    ASSERT_NE(music::playingModule(b.player), nullptr);
    EXPECT_NE(music::playingModule(a.player), music::playingModule(b.player));
    EXPECT_EQ(music::playingModule(a.player), music::currentSong(a.player));
    EXPECT_EQ(music::playingModule(b.player), music::currentSong(b.player));

    // Both outputs advance side by side, a piece of each in turn, as two shows would.
    std::vector<std::int16_t> heardA(2 * kFrames), heardB(2 * kFrames);
    for (std::int64_t at = 0, k = 0; at < kFrames; ++k) {
        const std::int64_t n =
            std::min<std::int64_t>(music::framesForVideoFrame(k, 60), kFrames - at);
        speakersA.advance(heardA.data() + 2 * at, static_cast<std::int32_t>(n));
        music::serviceRing(a.player);
        speakersB.advance(heardB.data() + 2 * at, static_cast<std::int32_t>(n));
        music::serviceRing(b.player);
        at += n;
    }
    EXPECT_TRUE(heardA == alone(demoSong->data, demoSong->size));
    EXPECT_TRUE(heardB == alone(other.data(), other.size()));
    EXPECT_NE(heardA, heardB);
    EXPECT_TRUE(std::any_of(heardB.begin(), heardB.end(), [](std::int16_t v) { return v != 0; }));

    shutdown(b);
    b.window.reset();
    platform::closeDisplay();
}

} // namespace
} // namespace tarvo::shell
