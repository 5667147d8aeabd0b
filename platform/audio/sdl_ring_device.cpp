/*
 * Plays the caller's ring through an SDL audio callback. open starts SDL's audio subsystem and
 * opens a paused device whose callback pulls bytes from the ring. play installs the ring under the
 * device lock and then unpauses it. The callback copies each request from the ring, wrapping at
 * its end, and adds the length to played_. reset pauses the device and detaches the ring. The
 * atomics played_ and written_ link the writer, the position poller and SDL's audio thread.
 */
#include "platform/audio/sdl_ring_device.h"
#include "platform/audio/speakers.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace tarvo::audio {

std::unique_ptr<RingDevice> createSpeakers() {
    return std::make_unique<SdlRingDevice>();
}

SdlRingDevice::~SdlRingDevice() {
    close();
}

bool SdlRingDevice::open(const RingFormat& format) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystemStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    // Any width other than 16 opens the device as unsigned 8-bit.
    want.format = format.bitsPerSample == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(format.channels);
    // 1024 frames per callback are requested, about 23 ms at 44,100 Hz, so the count advances in
    // steps of 4096 bytes for 16-bit stereo.
    want.samples = 1024;
    want.callback = &SdlRingDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // With no allowed changes, SDL converts to the wanted format itself, so the callback always
    // receives that layout.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // close also quits the subsystem started above.
        close();
        return false;
    }
    played_.store(0, std::memory_order_relaxed);
    return true; // paused until play, so the output starts with the ring's first byte
}

void SdlRingDevice::play(const std::int16_t* ring, std::uint32_t bytes) {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    ring_ = reinterpret_cast<const std::uint8_t*>(ring);
    ringBytes_ = bytes;
    readOffset_ = 0;
    // The count is zeroed under the lock, so it measures from the ring's first byte.
    played_.store(0, std::memory_order_release);
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
}

std::uint64_t SdlRingDevice::playedBytes() {
    return played_.load(std::memory_order_acquire);
}

void SdlRingDevice::ringWritten() {
    written_.fetch_add(1, std::memory_order_release);
}

void SdlRingDevice::reset() {
    if (device_ == 0) return;
    // Pausing first stops new callbacks; the lock then waits out any callback already running,
    // after which the ring is no longer read.
    SDL_PauseAudioDevice(device_, 1);
    SDL_LockAudioDevice(device_);
    ring_ = nullptr;
    ringBytes_ = 0;
    readOffset_ = 0;
    SDL_UnlockAudioDevice(device_);
}

void SdlRingDevice::close() {
    if (device_ != 0) {
        reset();
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystemStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
}

void SdlRingDevice::raiseThreadPriority() {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

// Runs on SDL's audio thread with the device lock held.
void SdlRingDevice::callback(void* userdata, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlRingDevice*>(userdata);
    if (!self->ring_ || self->ringBytes_ == 0) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    // Pairs with the writer's release after each refill.
    self->written_.load(std::memory_order_acquire);
    std::uint32_t left = static_cast<std::uint32_t>(length);
    while (left > 0) {
        // Copies as much as fits before the ring's end. For example, a ring of 8192 bytes at
        // offset 6144 with a length of 4096 copies 2048 bytes, wraps to 0, copies 2048 more and
        // ends at offset 2048.
        std::uint32_t n = std::min(left, self->ringBytes_ - self->readOffset_);
        std::memcpy(stream, self->ring_ + self->readOffset_, n);
        stream += n;
        left -= n;
        self->readOffset_ += n;
        if (self->readOffset_ == self->ringBytes_) self->readOffset_ = 0;
    }
    // This counts bytes handed to SDL, which are ahead of what has been heard.
    self->played_.fetch_add(static_cast<std::uint64_t>(length), std::memory_order_release);
}

} // namespace tarvo::audio
