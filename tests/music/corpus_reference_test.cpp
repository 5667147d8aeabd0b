// The public corpus against libxmp: wherever libxmp renders sound from a file,
// the player renders sound too or refuses the file with a reason. Never
// silence from a file that holds music.
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "tests/music/module_ptr.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvo::music {
namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 6;

// Files whose silence is right, with the reason.
const std::map<std::string, const char*> kSilentByDesign = {
    {"bidi_sync.xm", "a forward loop and its ping-pong mirror cancel exactly while they stay "
                     "in step; libxmp's residue is its own drift"},
};

int peakOf(const std::vector<std::int16_t>& pcm) {
    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// libxmp's peak over the first seconds, or -1 when it does not load the file.
int libxmpPeak(const fs::path& file) {
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, file.c_str()) != 0) {
        xmp_free_context(c);
        return -1;
    }
    xmp_start_player(c, 44100, 0);
    std::vector<std::int16_t> pcm(2 * 44100 * kSeconds);
    xmp_play_buffer(c, pcm.data(), static_cast<int>(pcm.size() * 2), 0);
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return peakOf(pcm);
}

TEST(CorpusReference, WhereLibxmpSoundsThePlayerSoundsOrRefuses) {
    const fs::path dir = TARVO_CORPUS_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int compared = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xm") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const int reference = libxmpPeak(entry.path());
        const test::LoadedModule song = test::loadFile(entry.path().c_str());
        if (!song) {
            EXPECT_FALSE(song.reason.empty());
            EXPECT_EQ(kSilentByDesign.count(name), 0u) << "refused: " << song.reason;
            ++refused;
            continue;
        }
        OfflineRenderer r{*song.player};
        ASSERT_TRUE(r.start(song.module.get()));
        std::vector<std::int16_t> pcm(2 * 44100 * kSeconds);
        r.render(pcm.data(), 44100 * kSeconds);
        r.stop();
        const int peak = peakOf(pcm);
        if (kSilentByDesign.count(name)) {
            EXPECT_EQ(peak, 0) << "no longer silent: " << kSilentByDesign.at(name);
        } else if (reference > 0) {
            EXPECT_GT(peak, 0) << "libxmp's peak is " << reference << ", the player's is 0";
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
    RecordProperty("compared", compared);
    RecordProperty("refused", refused);
}

} // namespace
} // namespace tarvo::music
