#include "tools/tarvo-xm/song_watch.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/track.h"
#include "music/xm_module.h"

#include <algorithm>
#include <unordered_set>

namespace tarvo::xmtool {
namespace {

// Written on the thread that renders, read by the display: a ring of row marks
// published through an atomic count.
constexpr std::size_t kMarks = 4096;

struct Watch {
    std::int64_t nextTickFrame = 0;
    std::unordered_set<std::uint64_t> visited;
    std::atomic<std::int64_t> repeat{-1};
    RowMark marks[kMarks];
    std::atomic<std::uint64_t> markCount{0};
} gWatch;

bool loopRunning(const music::Player& player, const music::XmModule* m) {
    for (int c = 0; c < m->channelCount; ++c) {
        if (player.tracks[c].loopCount != 0) return true;
    }
    return false;
}

void watchingTick(music::Player& player, music::XmModule* m) {
    const bool readsRow = m->tick == 0;
    // Taken as the row is entered: a one-row loop ends its count on that row.
    const bool looping = loopRunning(player, m);
    const std::int64_t frame = gWatch.nextTickFrame;
    music::replayTick(player, m);
    gWatch.nextTickFrame += m->samplesPerTick;
    if (!readsRow) return;
    const std::uint64_t n = gWatch.markCount.load(std::memory_order_relaxed);
    gWatch.marks[n % kMarks] = RowMark{frame, m->order, m->row};
    gWatch.markCount.store(n + 1, std::memory_order_release);
    const std::uint64_t key =
        static_cast<std::uint64_t>(m->order) << 32 | static_cast<std::uint32_t>(m->row);
    if (!gWatch.visited.insert(key).second && !looping &&
        gWatch.repeat.load(std::memory_order_relaxed) < 0) {
        gWatch.repeat.store(frame, std::memory_order_release);
    }
}

} // namespace

void watchSong(music::XmModule* module) {
    gWatch.nextTickFrame = 0;
    gWatch.visited.clear();
    gWatch.repeat.store(-1);
    gWatch.markCount.store(0);
    module->tickCallback = watchingTick;
}

std::int64_t repeatFrame() {
    return gWatch.repeat.load(std::memory_order_acquire);
}

bool rowAt(std::int64_t frame, RowMark& mark) {
    const std::uint64_t n = gWatch.markCount.load(std::memory_order_acquire);
    if (n == 0) return false;
    // Marks run about one ring ahead of what is heard; search back from the newest.
    const std::uint64_t oldest = n > kMarks / 2 ? n - kMarks / 2 : 0;
    for (std::uint64_t i = n; i-- > oldest;) {
        const RowMark& m = gWatch.marks[i % kMarks];
        if (m.frame <= frame) {
            mark = m;
            return true;
        }
    }
    return false;
}

} // namespace tarvo::xmtool
