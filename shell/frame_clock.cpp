/*
 * startFrameClock must run before the first tick; each tick divides the counts since the previous
 * reading by the frequency, e.g. 16667 counts at 1000000 per second give about 0.0167 s.
 */
#include "shell/frame_clock.h"

namespace tarvo::shell {

void startFrameClock(FrameClock& clock, std::int64_t frequency, std::int64_t reading) {
    clock.counterFrequency = static_cast<float>(frequency);
    clock.lastReading = static_cast<float>(reading);
}

void tickFrameClock(FrameClock& clock, std::int64_t reading) {
    const float current = static_cast<float>(reading);
    clock.frameTime = (current - clock.lastReading) / clock.counterFrequency;
    clock.lastReading = current;
}

} // namespace tarvo::shell
