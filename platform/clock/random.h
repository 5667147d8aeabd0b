#pragma once
// The C library's random generator as the demo uses it: values 0..32767, seeded once.
// glibc's rand() has a far larger range, so the generator is our own.
#include <cstdint>

namespace tarvo::platform {

class Random {
  public:
    static constexpr int kMax = 32767;

    void seed(std::uint32_t value) { state_ = value; }
    // The next value in 0..kMax.
    int next();

  private:
    std::uint32_t state_ = 1; // as if seeded with 1, like an unseeded rand()
};

} // namespace tarvo::platform
