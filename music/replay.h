#pragma once
// Replay engine: the per-tick operation that the block fill calls when a tick
// falls due; rows on the first tick, tick effects on the others.
#include <cstdint>

namespace tarvo::music {

struct XmModule;
struct Player;

// One tick of `module` on the player's tracks and voices: the tick operation
// loadModule installs as the module's tickCallback (`user` is not read).
void replayTick(Player& player, XmModule* module, void* user = nullptr);
void processRow(Player& player, XmModule* module);
void processTick(Player& player, XmModule* module);

} // namespace tarvo::music
