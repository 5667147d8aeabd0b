// Audio output and playback thread: the ring, the block fill and the stop handshake.
#include "music/playback.h"
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/track.h"
#include "music/xm_module.h"
#include "platform/audio/ring_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace tarvo::music {
namespace {

// The output state: one process-wide instance.
struct Output {
    audio::RingDevice* device = nullptr;       // installed by the program
    audio::RingDevice* open = nullptr;         // the device playback opened, until stopped
    std::unique_ptr<std::int16_t[]> ring;      // kRingFrames x 2, zeroed
    std::unique_ptr<unsigned char[]> mixAlloc; // mix buffer allocation
    float* mix = nullptr;                      // first 16-byte aligned address of mixAlloc
    std::int32_t fillIndex = 0;
    XmModule* playing = nullptr;
    std::thread thread;
    // The three one-byte flags of the stop handshake.
    std::atomic<std::uint8_t> stopRequest{0};
    std::atomic<std::uint8_t> fillInProgress{0};
    std::atomic<std::uint8_t> threadFinished{0};
};

Output gOutput;

constexpr std::uint32_t kRingBytes = kRingFrames * 4;

void resetModule(XmModule* m) {
    m->globalVolume = m->initialGlobalVolume;
    m->nextOrder = -1;
    m->nextRow = -1;
    m->speed = m->defaultSpeed;
    m->row = 0;
    m->order = 0;
    m->samplesLeftInTick = 0;
    m->tick = 0;
    m->patternDelayTicks = 0;
    setTempo(m, m->defaultBpm);
}

void resetVoicesAndTracks(const XmModule* m) {
    Voice* v = voices();
    for (int i = 0; i < kVoiceCount; ++i) {
        v[i] = Voice{};
        v[i].index = i;
        v[i].stepInt = 1;
    }
    for (int c = 0; c < m->channelCount && c < kTrackCount; ++c) {
        tracks()[c] = Track{};
        tracks()[c].voice = &v[c];
    }
}

} // namespace

void setOutputDevice(audio::RingDevice* device) {
    gOutput.device = device;
}

void setTempo(XmModule* m, std::int32_t bpm) {
    // The tempo effect gives 32..255 and the loader holds the default there; a
    // module built by hand is held there too, so a tick is never 0 frames long.
    bpm = std::clamp(bpm, 32, 255);
    m->bpm = bpm;
    const float ticksPerSecond = static_cast<float>(2.0 * bpm / 5.0);
    m->samplesPerTick = static_cast<std::int32_t>((1000.0 / ticksPerSecond) * 44100.0 / 1000.0);
}

void resetPlaybackState(XmModule* m) {
    if (!m) return;
    resetVoicesAndTracks(m);
    resetModule(m);
}

bool startPlayback(XmModule* m) {
    if (!m) return false;
    stopPlayback(m);
    if (!byteSourceInstalled()) return false;
    if (m->channelCount > kTrackCount) return false; // the loader refuses these already
    resetPlaybackState(m);
    gOutput.playing = m;
    audio::RingDevice* device = gOutput.device;
    if (!device || !device->open(audio::RingFormat{})) return false;
    gOutput.open = device;
    gOutput.ring.reset(new std::int16_t[kRingFrames * 2]());
    gOutput.mixAlloc.reset(new unsigned char[kRingFrames * 8 + 256]());
    auto address = reinterpret_cast<std::uintptr_t>(gOutput.mixAlloc.get());
    gOutput.mix = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
    fillBlocks(kRingBlocks);
    device->play(gOutput.ring.get(), kRingBytes);
    device->ringWritten();
    gOutput.stopRequest.store(0, std::memory_order_release);
    // Cleared here, not only by the thread: a stop that comes before the thread
    // runs must not take a finished flag left by the previous thread.
    gOutput.threadFinished.store(0, std::memory_order_release);
    if (device->realTime()) gOutput.thread = std::thread(playbackThread);
    return true;
}

bool stopPlayback(XmModule* m) {
    if (!m) return false;
    gOutput.stopRequest.store(1, std::memory_order_release);
    waitForFillToFinish();
    if (gOutput.thread.joinable()) {
        while (gOutput.threadFinished.load(std::memory_order_acquire) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        gOutput.thread.join();
    }
    gOutput.mixAlloc.reset();
    gOutput.mix = nullptr;
    if (gOutput.open) gOutput.open->reset();
    gOutput.ring.reset();
    gOutput.playing = nullptr;
    if (gOutput.open) {
        gOutput.open->close();
        gOutput.open = nullptr;
    }
    gOutput.fillIndex = 0;
    return true;
}

bool startSong() {
    return startPlayback(currentSong());
}

void fillBlock() {
    fillBlocks(1);
}

void fillBlocks(std::int32_t count) {
    XmModule* m = gOutput.playing;
    if (!m || !gOutput.mix || !gOutput.ring || count <= 0) return;
    const std::int32_t first = gOutput.fillIndex;
    count = std::min(count, kRingBlocks - first);
    const std::int32_t frames = count * kBlockFrames;
    float* mix = gOutput.mix + 2 * kBlockFrames * first;
    // Clear the blocks' mix buffer.
    std::memset(mix, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    // Run each tick where it falls and mix the frames between ticks, in
    //    stretches of one block as the ring is cut.
    std::int32_t done = 0;
    std::int32_t left = m->samplesLeftInTick;
    while (done < frames) {
        if (left == 0) {
            gOutput.fillIndex = first + done / kBlockFrames; // the block the tick falls in
            if (m->tickCallback) m->tickCallback(m);
            left = m->samplesPerTick;
        }
        const std::int32_t n = std::min(left, frames - done);
        mixVoicesInStretches(mix + 2 * done, n, kBlockFrames, kBlockFrames - done % kBlockFrames);
        done += n;
        left -= n;
    }
    m->samplesLeftInTick = left;
    // Convert to the ring's 16-bit frames.
    convertToPcm16(gOutput.ring.get() + 2 * kBlockFrames * first, mix, frames);
    // Move the fill index past the blocks.
    gOutput.fillIndex = first + count == kRingBlocks ? 0 : first + count;
}

void serviceRing() {
    audio::RingDevice* device = gOutput.open;
    if (!device) return;
    const std::uint64_t framesPlayed = device->playedBytes() / 4;
    const std::int32_t playingBlock =
        static_cast<std::int32_t>(framesPlayed % kRingFrames) / kBlockFrames;
    // Every finished block up to the one being played, in at most two runs
    // (before and after the ring's end).
    while (gOutput.fillIndex != playingBlock) {
        const std::int32_t end = playingBlock > gOutput.fillIndex ? playingBlock : kRingBlocks;
        gOutput.fillInProgress.store(1, std::memory_order_release);
        fillBlocks(end - gOutput.fillIndex);
        gOutput.fillInProgress.store(0, std::memory_order_release);
    }
    device->ringWritten();
}

void playbackThread() {
    gOutput.open->raiseThreadPriority();
    gOutput.threadFinished.store(0, std::memory_order_release);
    while (gOutput.stopRequest.load(std::memory_order_acquire) == 0) {
        serviceRing();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    gOutput.threadFinished.store(1, std::memory_order_release);
}

void waitForFillToFinish() {
    while (gOutput.fillInProgress.load(std::memory_order_acquire) != 0) {}
}

std::int32_t fillIndex() {
    return gOutput.fillIndex;
}
const std::int16_t* outputRing() {
    return gOutput.ring.get();
}
XmModule* playingModule() {
    return gOutput.playing;
}

} // namespace tarvo::music
