#pragma once
// The looping ring device: an output that plays one buffer of 16-bit stereo
// PCM at 44,100 Hz in an endless loop and reports how many bytes it has played.
// The music player writes the ring ahead of the play position; the device only
// reads it. This header is all the music player knows of audio output, so the
// player builds and is tested without SDL.
#include <cstdint>

namespace tarvo::audio {

struct RingFormat {
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 2;
    std::int32_t bitsPerSample = 16;
};

class RingDevice {
  public:
    virtual ~RingDevice() = default;

    // Opens the output; false when there is no device (the caller runs silent).
    virtual bool open(const RingFormat& format) = 0;
    // Starts playing `ring` (`bytes` long, whole frames) from its first byte, and
    // again from the start each time its end is reached, until reset. The ring
    // stays owned by the caller and must live until reset returns.
    virtual void play(const std::int16_t* ring, std::uint32_t bytes) = 0;
    // Bytes played since play (monotonic; wraps only after 2^64 bytes).
    virtual std::uint64_t playedBytes() = 0;
    // Publishes that the writer has refilled the ring up to here; a device that
    // reads the ring from another thread acquires it before each read.
    virtual void ringWritten() {}
    // Tells a playing device that the writer has just refilled `bytes` bytes of the
    // ring from byte `offset` (whole frames, never past the ring's end). A device
    // that loops its own copy of the ring (the page's audio worklet) copies them.
    virtual void ringRefilled(std::uint32_t /*offset*/, std::uint32_t /*bytes*/) {}
    // Stops output at once and gives the ring back; after it returns the device
    // no longer touches the ring.
    virtual void reset() = 0;
    virtual void close() = 0;
    // True when playback advances by itself in real time, so the music player
    // runs a playback thread that polls it; false for a device that the caller
    // advances (offline rendering).
    virtual bool realTime() const { return true; }
    // Raises the priority of the calling thread as far as the platform allows.
    virtual void raiseThreadPriority() {}
};

} // namespace tarvo::audio
