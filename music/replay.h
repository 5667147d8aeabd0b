#pragma once
// Replay engine: the per-tick operation that the block fill calls when a tick
// falls due; rows on the first tick, tick effects on the others.
#include <cstdint>

namespace tarvo::music {

struct XmModule;

void replayTick(XmModule* module);
void processRow(XmModule* module);
void processTick(XmModule* module);

} // namespace tarvo::music
