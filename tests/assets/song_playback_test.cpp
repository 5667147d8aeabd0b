// The song through our own player: the loader's model holds the figures of the file,
// and the replay engine and mixer render a whole pass of it without clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "tests/assets/asset_bytes.h"

namespace {

using namespace tarvo::music;

class SongInOurPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        auto bytes = tarvo::assets::testing::assetBytes("song.xm");
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(
            loadModuleFromMemory(player_, bytes.data(), static_cast<std::int32_t>(bytes.size())))
            << errorText(player_);
        song_ = currentSong(player_);
        ASSERT_NE(song_, nullptr);
    }
    Player player_; // frees the song
    XmModule* song_ = nullptr;
};

TEST_F(SongInOurPlayer, HeaderAndPatterns) {
    EXPECT_EQ(song_->channelCount, 10);
    EXPECT_EQ(song_->songLength, 9);
    EXPECT_EQ(song_->restartPosition, 0);
    EXPECT_EQ(song_->highestPatternUsed, 9);
    EXPECT_EQ(song_->patternSlots, 9);
    EXPECT_EQ(song_->instrumentCount, 5);
    EXPECT_EQ(song_->flags, 0);
    EXPECT_EQ(song_->defaultSpeed, 3);
    EXPECT_EQ(song_->defaultBpm, 125);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(song_->orders[i], i);
        EXPECT_EQ(song_->patterns[i].rowCount, 64);
        ASSERT_NE(song_->patterns[i].cells, nullptr);
    }
}

TEST_F(SongInOurPlayer, InstrumentsSamplesAndLoops) {
    int forward = 0, none = 0;
    for (int i = 0; i < song_->instrumentCount; ++i) {
        const XmInstrument& ins = song_->instruments[i];
        ASSERT_EQ(ins.sampleCount, 1) << "instrument " << i + 1;
        const XmSample* s = ins.samples[0];
        ASSERT_NE(s->data, nullptr);
        EXPECT_EQ(s->bits, 16);
        EXPECT_LE(s->loopStart + s->loopLength, s->length);
        if (s->loopType == kXmLoopForward) {
            ++forward;
            EXPECT_LT(s->loopLength, s->length + 1);
            // Guard frame: the loop start's value past the loop end.
            EXPECT_EQ(s->data[s->loopStart + s->loopLength], s->data[s->loopStart]);
            // Tonal instruments: volume envelope with a sustain point, released by key-off.
            EXPECT_EQ(ins.volumeEnvelope.flags & (kEnvelopeOn | kEnvelopeSustain),
                      kEnvelopeOn | kEnvelopeSustain);
            EXPECT_GT(ins.fadeout, 0);
        } else {
            EXPECT_EQ(s->loopType, kXmLoopNone);
            EXPECT_EQ(s->loopLength, s->length);
            ++none;
        }
    }
    EXPECT_EQ(forward, 3);
    EXPECT_EQ(none, 2);
}

TEST_F(SongInOurPlayer, RendersAWholePassWithoutClipping) {
    OfflineRenderer renderer{player_};
    ASSERT_TRUE(renderer.start(song_));
    // One pass is 9 x 64 rows x 3 ticks of 20 ms; render a little beyond the loop.
    const std::int64_t frames = 44100 * 36;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    renderer.render(pcm.data(), frames);
    renderer.stop();
    int peak = 0;
    double energy = 0;
    for (std::int16_t v : pcm) {
        ASSERT_GT(v, -32768);
        ASSERT_LT(v, 32767);
        peak = std::max(peak, std::abs(int(v)));
        energy += double(v) * v;
    }
    double rms = std::sqrt(energy / pcm.size()) / 32768;
    std::printf("our player: peak %.2f dBFS, rms %.2f dBFS\n", 20 * std::log10(peak / 32768.0),
                20 * std::log10(rms));
    EXPECT_GT(peak, 32768 / 8) << "quieter than -18 dBFS";
    EXPECT_GT(rms, 0.02);
}

} // namespace
