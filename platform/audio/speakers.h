#pragma once
// The machine's sound output as a ring device, from the backend the build links: SDL's
// audio on Linux (sdl_ring_device.cpp), waveOut on Windows (ring_device_win32.cpp).
#include <memory>

#include "platform/audio/ring_device.h"

namespace tarvo::audio {

std::unique_ptr<RingDevice> createSpeakers();

} // namespace tarvo::audio
