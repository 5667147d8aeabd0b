#include "platform/clock/random.h"

namespace tarvo::platform {

int Random::next() {
    // The linear congruential step of the C standard's example implementation.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
}

} // namespace tarvo::platform
