/*
 * Wraps replayTick with a tick hook that keeps a running stream frame: each tick adds
 * samplesPerTick to it. On each tick-0 (row-reading) tick, the hook stores a RowMark in a
 * 4096-slot ring and publishes it with a release store of the count. An order/row set detects the
 * first repeated row. watchSong resets this state and installs the hook; repeatFrame and rowAt
 * read the results from another thread through acquire loads.
 */
#include "tools/tarvo-xm/song_watch.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/track.h"
#include "music/xm_module.h"

#include <algorithm>

namespace tarvo::xmtool {
namespace {

// Any channel with a nonzero loop count counts as a pattern loop in progress.
bool loopRunning(const music::Player& player, const music::XmModule* m) {
    for (int c = 0; c < m->channelCount; ++c) {
        if (player.tracks[c].loopCount != 0) return true;
    }
    return false;
}

void watchingTick(music::Player& player, music::XmModule* m, void* user) {
    SongWatch& watch = *static_cast<SongWatch*>(user);
    const bool readsRow = m->tick == 0;
    // Taken as the row is entered: a one-row loop ends its count on that row.
    const bool looping = loopRunning(player, m);
    // Captured before replayTick runs, so the mark holds the stream frame of the row's first
    // sample.
    const std::int64_t frame = watch.nextTickFrame;
    music::replayTick(player, m);
    watch.nextTickFrame += m->samplesPerTick;
    if (!readsRow) return;
    const std::uint64_t n = watch.markCount.load(std::memory_order_relaxed);
    watch.marks[n % SongWatch::kMarks] = RowMark{frame, m->order, m->row};
    watch.markCount.store(n + 1, std::memory_order_release);
    // Order goes in the high 32 bits and row in the low 32 bits, e.g. order 3, row 5 gives
    // 0x0000000300000005.
    const std::uint64_t key =
        static_cast<std::uint64_t>(m->order) << 32 | static_cast<std::uint32_t>(m->row);
    // insert fails on a revisit. Only the first revisit with no loop running sets repeat, because
    // later ones find it no longer -1.
    if (!watch.visited.insert(key).second && !looping &&
        watch.repeat.load(std::memory_order_relaxed) < 0) {
        watch.repeat.store(frame, std::memory_order_release);
    }
}

} // namespace

// The state is reset before the hook is installed, so frame counting starts at 0 with the next
// tick.
void watchSong(SongWatch& watch, music::XmModule* module) {
    watch.nextTickFrame = 0;
    watch.visited.clear();
    watch.repeat.store(-1);
    watch.markCount.store(0);
    module->tickCallback = watchingTick;
    module->tickUser = &watch;
}

std::int64_t repeatFrame(const SongWatch& watch) {
    return watch.repeat.load(std::memory_order_acquire);
}

bool rowAt(const SongWatch& watch, std::int64_t frame, RowMark& mark) {
    const std::uint64_t n = watch.markCount.load(std::memory_order_acquire);
    if (n == 0) return false;
    // Marks run about one ring ahead of what is heard; search back from the newest.
    constexpr std::uint64_t kHalf = SongWatch::kMarks / 2;
    // Only the newest half of the ring is scanned, keeping the search half a ring away from the
    // slot the renderer writes next.
    const std::uint64_t oldest = n > kHalf ? n - kHalf : 0;
    for (std::uint64_t i = n; i-- > oldest;) {
        const RowMark& m = watch.marks[i % SongWatch::kMarks];
        if (m.frame <= frame) {
            mark = m;
            return true;
        }
    }
    return false;
}

} // namespace tarvo::xmtool
