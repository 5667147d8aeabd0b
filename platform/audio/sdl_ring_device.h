#pragma once
// The looping ring device over the SDL audio callback. The callback copies from
// the ring and advances the played-bytes counter; the position query reads it.
#include "platform/audio/ring_device.h"

#include <atomic>
#include <cstdint>

namespace tarvo::audio {

class SdlRingDevice final : public RingDevice {
  public:
    SdlRingDevice() = default;
    ~SdlRingDevice() override;
    SdlRingDevice(const SdlRingDevice&) = delete;
    SdlRingDevice& operator=(const SdlRingDevice&) = delete;

    bool open(const RingFormat& format) override;
    void play(const std::int16_t* ring, std::uint32_t bytes) override;
    std::uint64_t playedBytes() override;
    void ringWritten() override;
    void reset() override;
    void close() override;
    void raiseThreadPriority() override;

  private:
    static void callback(void* self, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
    bool subsystemStarted_ = false;
    const std::uint8_t* ring_ = nullptr; // guarded by the SDL audio lock
    std::uint32_t ringBytes_ = 0;
    std::uint32_t readOffset_ = 0;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint32_t> written_{0};
};

} // namespace tarvo::audio
