#pragma once
// Time services: a high-resolution counter, a millisecond tick count and sleep.
#include <cstdint>

namespace tarvo::platform {

// Counts per second of performanceCounter(): 10 MHz.
std::int64_t performanceFrequency();

// Monotonic count since the program started, so that it stays small: the frame clock
// rounds readings to single precision, and a count that had run for days would
// quantise frame times to many milliseconds.
std::int64_t performanceCounter();

// Milliseconds since the machine booted, wrapping at 2^32.
std::uint32_t tickCount();

void sleepMilliseconds(int milliseconds);

} // namespace tarvo::platform
