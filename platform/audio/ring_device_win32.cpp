/*
 * Plays the caller's ring through waveOut as a single buffer that loops until reset. open sets up
 * the wave device for the requested PCM format. play hands the ring over once, with both loop
 * flags set on its one header. playedBytes stretches the device's 32-bit byte position to 64 bits,
 * and reset and close give the buffer back and release the device. Every call takes one mutex,
 * because the playback thread polls the position while the caller plays, resets or closes.
 */
#include "platform/audio/ring_device_win32.h"

#include "platform/audio/speakers.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mmsystem.h> // after windows.h, whose types it uses

namespace tarvo::audio {

std::unique_ptr<RingDevice> createSpeakers() {
    return std::make_unique<WaveOutRingDevice>();
}

struct WaveOutRingDevice::Native {
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool prepared = false;
    // The device counts bytes in 32 bits; the high part is counted here on each wrap.
    std::uint32_t lastPosition = 0;
    std::uint64_t wraps = 0;
};

WaveOutRingDevice::WaveOutRingDevice() : native_(std::make_unique<Native>()) {}

WaveOutRingDevice::~WaveOutRingDevice() {
    close();
}

bool WaveOutRingDevice::open(const RingFormat& format) {
    close();
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    // Bytes per frame: 2 channels x 16 bits / 8 = 4, so the average rate at 44,100 Hz is 176,400
    // bytes per second.
    wave.nBlockAlign = static_cast<WORD>(wave.nChannels * wave.wBitsPerSample / 8);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    std::lock_guard lock(mutex_);
    // CALLBACK_NULL asks for no notifications, because the position is only ever polled.
    return waveOutOpen(&native_->device, WAVE_MAPPER, &wave, 0, 0, CALLBACK_NULL) ==
           MMSYSERR_NOERROR;
}

void WaveOutRingDevice::play(const std::int16_t* ring, std::uint32_t bytes) {
    std::lock_guard lock(mutex_);
    Native& n = *native_;
    if (!n.device) return;
    // One buffer that is its own loop, repeated (as good as) forever.
    n.header = {};
    n.header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t*>(ring));
    n.header.dwBufferLength = bytes;
    n.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    n.header.dwLoops = 0xFFFFFFFF;
    // The wrap tracking starts over for this ring.
    n.lastPosition = 0;
    n.wraps = 0;
    n.prepared = waveOutPrepareHeader(n.device, &n.header, sizeof n.header) == MMSYSERR_NOERROR;
    // When preparing fails, nothing is written and playedBytes keeps returning 0.
    if (n.prepared) waveOutWrite(n.device, &n.header, sizeof n.header);
}

std::uint64_t WaveOutRingDevice::playedBytes() {
    std::lock_guard lock(mutex_);
    Native& n = *native_;
    if (!n.prepared) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(n.device, &time, sizeof time) != MMSYSERR_NOERROR ||
        time.wType != TIME_BYTES)
        return n.wraps << 32 | n.lastPosition;
    // A reading below the last one means the 32-bit counter wrapped: last 0xFFFFFF00 and now 0x100
    // give wraps 1 and a count of 2^32 + 0x100. This needs a poll at least once per wrap, which is
    // about 6.8 hours at 176,400 bytes per second.
    if (time.u.cb < n.lastPosition) ++n.wraps;
    n.lastPosition = time.u.cb;
    return n.wraps << 32 | n.lastPosition;
}

void WaveOutRingDevice::reset() {
    std::lock_guard lock(mutex_);
    Native& n = *native_;
    if (!n.device) return;
    // Returns every buffer at once; after it the device no longer reads the ring.
    waveOutReset(n.device);
    if (n.prepared) waveOutUnprepareHeader(n.device, &n.header, sizeof n.header);
    n.prepared = false;
}

void WaveOutRingDevice::close() {
    // reset takes the mutex itself, so it runs before this lock, since std::mutex is not
    // recursive.
    reset();
    std::lock_guard lock(mutex_);
    if (native_->device) waveOutClose(native_->device);
    native_->device = nullptr;
}

void WaveOutRingDevice::raiseThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

} // namespace tarvo::audio
