// libFuzzer target: loads the input as an XM module (any layout the loader
// reads) and plays it as `tarvo-xm render` does: startPlayback on a virtual ring
// device pre-fills the ring through the block fill, which runs replayTick where
// each tick falls, then serviceRing renders further blocks. Rows, ticks,
// effects, envelopes, jumps and loops all run on the input's data; the number of
// ticks is bounded so that every input finishes quickly.
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/replay.h"
#include "music/xm_module.h"

#include <cstddef>
#include <cstdint>

using namespace tarvo::music;

namespace {

constexpr int kMaxTicks = 256;
int gTicks = 0;

// The replay engine, until the tick budget is spent; the voices keep sounding.
void boundedTick(Player& player, XmModule* m) {
    if (gTicks++ < kMaxTicks) replayTick(player, m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    installMemorySource(data, static_cast<std::int32_t>(size));
    XmModule* m = loadModule(0, nullptr);
    if (!m) return 0;
    m->tickCallback = boundedTick;
    gTicks = 0;
    OfflineRenderer renderer;
    if (renderer.start(m)) {
        // One lap is pre-filled; a second one runs the ticks that remain, in the
        // ring's block-sized pieces and across its wrap.
        renderer.render(nullptr, 44000);
    }
    renderer.stop();
    freeModule(m);
    return 0;
}
