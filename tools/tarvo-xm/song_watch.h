#pragma once
// Watches the replay engine from inside the tick operation: where each row
// starts in the output stream (for the play display) and where the song starts
// to repeat itself (the natural length for render).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace tarvo::music {
struct XmModule;
}

namespace tarvo::xmtool {

struct RowMark {
    std::int64_t frame; // stream frame of the row's first tick
    std::int32_t order, row;
};

// One watch of one module. Written on the thread that renders, read by the
// display: a ring of row marks published through an atomic count.
struct SongWatch {
    static constexpr std::size_t kMarks = 4096;
    std::int64_t nextTickFrame = 0;
    std::unordered_set<std::uint64_t> visited;
    std::atomic<std::int64_t> repeat{-1};
    RowMark marks[kMarks] = {};
    std::atomic<std::uint64_t> markCount{0};
};

// Installs the watching tick operation on `module` (wrapping replayTick, with
// `watch` as its user pointer) and starts a fresh watch. The watch must outlive
// the module's playback.
void watchSong(SongWatch& watch, music::XmModule* module);

// The frame at which the song first reads a row it has read before with no
// pattern loop running, or -1 while it has not.
std::int64_t repeatFrame(const SongWatch& watch);

// The last row that started at or before `frame`; false before the first row.
bool rowAt(const SongWatch& watch, std::int64_t frame, RowMark& mark);

} // namespace tarvo::xmtool
