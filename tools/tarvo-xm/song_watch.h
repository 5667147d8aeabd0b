#pragma once
// Watches the replay engine from inside the tick operation: where each row
// starts in the output stream (for the play display) and where the song starts
// to repeat itself (the natural length for render).
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvo::music {
struct XmModule;
}

namespace tarvo::xmtool {

struct RowMark {
    std::int64_t frame; // stream frame of the row's first tick
    std::int32_t order, row;
};

// Installs the watching tick operation on `module` (wrapping replayTick) and
// starts a fresh watch. One watch per process.
void watchSong(music::XmModule* module);

// The frame at which the song first reads a row it has read before with no
// pattern loop running, or -1 while it has not.
std::int64_t repeatFrame();

// The last row that started at or before `frame`; false before the first row.
bool rowAt(std::int64_t frame, RowMark& mark);

} // namespace tarvo::xmtool
