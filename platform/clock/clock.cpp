#include "platform/clock/clock.h"

#include <chrono>
#include <thread>

namespace tarvo::platform {

namespace {
using Clock = std::chrono::steady_clock;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Set once during static initialisation, before main; never written again.
const Clock::time_point programStart = Clock::now();
} // namespace

std::int64_t performanceFrequency() {
    return Ticks::period::den;
}

std::int64_t performanceCounter() {
    return std::chrono::duration_cast<Ticks>(Clock::now() - programStart).count();
}

std::uint32_t tickCount() {
    // steady_clock counts from system start on the platforms we run on.
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

void sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace tarvo::platform
