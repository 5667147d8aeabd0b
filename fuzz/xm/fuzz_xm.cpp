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

// The replay engine, until the tick budget (`user`, the ticks left) is spent; the
// voices keep sounding.
void boundedTick(Player& player, XmModule* m, void* user) {
    int& ticksLeft = *static_cast<int*>(user);
    if (ticksLeft > 0) {
        --ticksLeft;
        replayTick(player, m);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    Player player;
    installMemorySource(player.source, data, static_cast<std::int32_t>(size));
    XmModule* m = loadModule(player);
    if (!m) return 0;
    int ticksLeft = kMaxTicks;
    m->tickCallback = boundedTick;
    m->tickUser = &ticksLeft;
    OfflineRenderer renderer{player};
    if (renderer.start(m)) {
        // One lap is pre-filled; a second one runs the ticks that remain, in the
        // ring's block-sized pieces and across its wrap.
        renderer.render(nullptr, 44000);
    }
    renderer.stop();
    freeModule(player, m);
    return 0;
}
