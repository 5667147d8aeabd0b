#pragma once
// The looping ring device over Web Audio (emscripten builds only). An AudioWorklet
// processor loops its own copy of the ring on the browser's audio thread, as a sound
// card loops a buffer: when the page's main thread is held up, the output keeps
// playing what the ring holds and never falls silent. Each block the writer refills
// (ringRefilled) is posted to the processor's port, and the processor posts back the
// frames it has played, which the position query reads. No memory is shared, so the
// page needs no cross-origin isolation and loads from any static host.
//
// The page has no threads in this build, so the device says it is not real-time:
// the music player starts no playback thread, and the program polls the ring with
// music::serviceRing from a 5 ms page timer instead (startRingPoll below).
//
// The browser lets sound start only after a user gesture. The page creates the
// AudioContext (Module.tarvoAudioContext, 44,100 Hz) in its click handler; open
// makes one itself when the page has not.
//
// For tests: when the page sets Module.tarvoAudioTap = {samples: Int16Array,
// length: 0, drift: 0} before play, every sample the processor hands to the output is
// appended to it until it is full, and drift is the most, in frames, by which the
// audio clock at which a sample was handed over strays from where the first sample's
// puts it: 0 when every sample went out at its own time, never late.
#include "platform/audio/ring_device.h"

#include <cstdint>

namespace tarvo::audio {

class WebRingDevice final : public RingDevice {
  public:
    WebRingDevice() = default;
    ~WebRingDevice() override;
    WebRingDevice(const WebRingDevice&) = delete;
    WebRingDevice& operator=(const WebRingDevice&) = delete;

    bool open(const RingFormat& format) override;
    void play(const std::int16_t* ring, std::uint32_t bytes) override;
    std::uint64_t playedBytes() override;
    void ringRefilled(std::uint32_t offset, std::uint32_t bytes) override;
    void reset() override;
    void close() override;
    bool realTime() const override { return false; }

  private:
    const std::int16_t* ring_ = nullptr;
    bool open_ = false;
    bool playing_ = false;
};

// Calls poll(user) every 5 ms from a page timer until stopRingPoll with the timer
// it returns (0 stops nothing).
long startRingPoll(void (*poll)(void* user), void* user);
void stopRingPoll(long timer);

} // namespace tarvo::audio
