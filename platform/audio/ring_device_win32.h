#pragma once
// The looping ring device over waveOut: the ring goes to the wave device once, as one
// buffer that loops until reset, and the device's byte position is the played count.
#include "platform/audio/ring_device.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tarvo::audio {

class WaveOutRingDevice final : public RingDevice {
  public:
    WaveOutRingDevice();
    ~WaveOutRingDevice() override;
    WaveOutRingDevice(const WaveOutRingDevice&) = delete;
    WaveOutRingDevice& operator=(const WaveOutRingDevice&) = delete;

    bool open(const RingFormat& format) override;
    void play(const std::int16_t* ring, std::uint32_t bytes) override;
    std::uint64_t playedBytes() override;
    void reset() override;
    void close() override;
    void raiseThreadPriority() override;

  private:
    struct Native; // the wave device and its one buffer header
    std::unique_ptr<Native> native_;
    std::mutex mutex_; // the position is read from the playback thread and the caller's
};

} // namespace tarvo::audio
