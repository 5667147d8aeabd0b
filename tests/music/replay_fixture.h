#pragma once
// Loads a module built in memory into a player of the test's own and drives the
// replay engine tick by tick.
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/track.h"
#include "music/xm_module.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarvo::music::test {

class ReplayFixture : public ::testing::Test {
  protected:
    void TearDown() override { freeModule(player, module); }

    void load(const XmSongDesc& song) {
        freeModule(player, module);
        image = writeXm(song);
        installMemorySource(player.source, image.data(), static_cast<std::int32_t>(image.size()));
        module = loadModule(player);
        ASSERT_NE(module, nullptr) << errorText(player);
        resetPlaybackState(player, module);
    }
    // One channel-set song: `rows` rows of `channels` channels, one looping
    // instrument, given speed, linear table unless told.
    static XmSongDesc song(std::vector<XmCell> cells, std::uint16_t rows = 16,
                           std::uint16_t channels = 1, std::uint16_t speed = 6,
                           std::uint16_t flags = 1) {
        XmSongDesc s;
        s.channels = channels;
        s.speed = speed;
        s.flags = flags;
        XmPatternDesc p;
        p.rows = rows;
        p.cells = std::move(cells);
        s.patterns = {p};
        s.instruments = {simpleInstrument(square(64), 0x01, 0, 64)};
        return s;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) replayTick(player, module);
    }
    // The (order, row) of each row read during `ticks` ticks.
    std::vector<std::pair<int, int>> rowsRead(int ticks) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < ticks; ++i) {
            const bool reads = module->tick == 0;
            replayTick(player, module);
            if (reads) out.emplace_back(module->order, module->row);
        }
        return out;
    }
    Track& track(int c = 0) { return player.tracks[c]; }
    Voice* voices() { return player.voices; }

    Player player;
    std::vector<std::uint8_t> image;
    XmModule* module = nullptr;
};

} // namespace tarvo::music::test
