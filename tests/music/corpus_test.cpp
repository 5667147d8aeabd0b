#include "fuzz/xm/seed_songs.h"
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "tests/music/module_ptr.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarvo::music {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Every public test file loads or is refused with a reason, and a loaded one
// renders a few seconds without a fault (the sanitizer builds run this too).
TEST(Corpus, EveryFileLoadsOrIsRefusedAndRenders) {
    const fs::path dir = TARVO_CORPUS_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int loaded = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xm") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const LoadedModule song = loadFile(entry.path().c_str());
        if (!song) {
            EXPECT_NE(lastError(*song.player), MusicError::None);
            EXPECT_FALSE(song.reason.empty());
            ++refused;
            continue;
        }
        ++loaded;
        OfflineRenderer r{*song.player};
        ASSERT_TRUE(r.start(song.module.get()));
        std::vector<std::int16_t> out(2 * 44100);
        for (int s = 0; s < 4; ++s) r.render(out.data(), 44100);
        r.stop();
    }
    EXPECT_GT(loaded, 0);
    RecordProperty("loaded", loaded);
    RecordProperty("refused", refused);
}

// The fuzz target's seed songs are real songs: each loads, in the 1.04 layout
// and in the 1.02 layout alike, and sounds when played.
TEST(Corpus, FuzzSeedsLoadAndSound) {
    const auto seeds = fuzzSeedSongs();
    ASSERT_FALSE(seeds.empty());
    bool oldLayout = false;
    for (const SeedSong& seed : seeds) {
        SCOPED_TRACE(seed.name);
        oldLayout = oldLayout || seed.song.version != 0x0104;
        const auto image = writeXm(seed.song);
        Player player;
        installMemorySource(player.source, image.data(), static_cast<std::int32_t>(image.size()));
        XmModule* m = loadModule(player);
        const std::string reason = errorText(player);
        ASSERT_NE(m, nullptr) << reason;
        EXPECT_EQ(m->patterns[0].rowCount, seed.song.patterns[0].rows);
        OfflineRenderer r{player};
        ASSERT_TRUE(r.start(m));
        std::vector<std::int16_t> out(2 * 22050);
        r.render(out.data(), 22050);
        r.stop();
        freeModule(player, m);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }));
    }
    EXPECT_TRUE(oldLayout) << "no seed reaches the 1.02 layout";
}

} // namespace
} // namespace tarvo::music
