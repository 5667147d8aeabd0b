#pragma once
// The frame clock: seconds between the two latest frames, in single precision.
//
// Counter readings are rounded to single precision before they are subtracted, so
// frame times come in steps of the float spacing at the counter's magnitude; the
// counter therefore starts near zero when the program starts.
#include <cstdint>

namespace tarvo::shell {

struct FrameClock {
    float counterFrequency = 0.0f; // counts per second
    float lastReading = 0.0f;      // the previous counter reading
    float frameTime = 0.0f;        // seconds between the two latest readings; read by the scene
};

void startFrameClock(FrameClock& clock, std::int64_t frequency, std::int64_t reading);
void tickFrameClock(FrameClock& clock, std::int64_t reading);

} // namespace tarvo::shell
