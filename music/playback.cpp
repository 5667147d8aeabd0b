// Audio output and playback thread: the ring, the block fill and the stop handshake.
#include "music/playback.h"
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/player.h"
#include "music/track.h"
#include "music/xm_module.h"
#include "platform/audio/ring_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace tarvo::music {
namespace {

constexpr std::uint32_t kRingBytes = kRingFrames * 4;
constexpr std::size_t kMixBytes = kRingFrames * 8 + 256;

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

void resetVoicesAndTracks(Player& player, const XmModule* m) {
    clearVoices(player.voices);
    for (int c = 0; c < m->channelCount && c < kTrackCount; ++c) {
        player.tracks[c] = Track{};
        player.tracks[c].voice = &player.voices[c];
    }
}

} // namespace

void setOutputDevice(Player& player, audio::RingDevice* device) {
    player.output.device = device;
}

void setTempo(XmModule* m, std::int32_t bpm) {
    // The tempo effect gives 32..255 and the loader holds the default there; a
    // module built by hand is held there too, so a tick is never 0 frames long.
    bpm = std::clamp(bpm, 32, 255);
    m->bpm = bpm;
    const float ticksPerSecond = static_cast<float>(2.0 * bpm / 5.0);
    m->samplesPerTick = static_cast<std::int32_t>((1000.0 / ticksPerSecond) * 44100.0 / 1000.0);
}

void resetPlaybackState(Player& player, XmModule* m) {
    if (!m) return;
    resetVoicesAndTracks(player, m);
    resetModule(m);
}

bool startPlayback(Player& player, XmModule* m) {
    PlaybackOutput& out = player.output;
    clearError(player);
    if (!m) return recordError(player, MusicError::NoModule);
    stopPlayback(player, m);
    out.threadFailed = false;
    if (!byteSourceInstalled(player.source)) return recordError(player, MusicError::NoByteSource);
    // The loader refuses these already.
    if (m->channelCount > kTrackCount) return recordError(player, MusicError::TooManyChannels);
    resetPlaybackState(player, m);
    out.playing = m;
    audio::RingDevice* device = out.device;
    if (!device || !device->open(audio::RingFormat{})) {
        return recordError(player, MusicError::NoDevice);
    }
    out.open = device;
    out.ring = static_cast<std::int16_t*>(allocate(player, kRingBytes));
    out.mixAlloc = allocate(player, kMixBytes);
    if (!out.ring || !out.mixAlloc) {
        stopPlayback(player, m);
        return recordError(player, MusicError::OutOfMemory);
    }
    auto address = reinterpret_cast<std::uintptr_t>(out.mixAlloc);
    out.mix = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
    fillBlocks(player, kRingBlocks);
    device->play(out.ring, kRingBytes);
    device->ringWritten();
    out.stopRequest.store(false, std::memory_order_release);
    // Cleared here, not only by the thread: a stop that comes before the thread
    // runs must not take a finished flag left by the previous thread.
    out.threadFinished.store(false, std::memory_order_release);
    if (device->realTime()) {
        try {
            out.thread = player.launchThread(playbackThread, player);
        } catch (const std::system_error&) {
            // No thread: the device keeps looping the pre-filled ring.
            out.threadFailed = true;
        }
    }
    return true;
}

bool stopPlayback(Player& player, XmModule* m) {
    if (!m) return false;
    PlaybackOutput& out = player.output;
    out.stopRequest.store(true, std::memory_order_release);
    waitForFillToFinish(player);
    if (out.thread.joinable()) {
        while (!out.threadFinished.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        out.thread.join();
    }
    release(player, out.mixAlloc);
    out.mixAlloc = nullptr;
    out.mix = nullptr;
    if (out.open) out.open->reset();
    release(player, out.ring);
    out.ring = nullptr;
    out.playing = nullptr;
    if (out.open) {
        out.open->close();
        out.open = nullptr;
    }
    out.fillIndex = 0;
    return true;
}

bool startSong(Player& player) {
    return startPlayback(player, player.currentSong);
}

void fillBlock(Player& player) {
    fillBlocks(player, 1);
}

void fillBlocks(Player& player, std::int32_t count) {
    PlaybackOutput& out = player.output;
    XmModule* m = out.playing;
    if (!m || !out.mix || !out.ring || count <= 0) return;
    const std::int32_t first = out.fillIndex;
    count = std::min(count, kRingBlocks - first);
    const std::int32_t frames = count * kBlockFrames;
    float* mix = out.mix + 2 * kBlockFrames * first;
    // Clear the blocks' mix buffer: interleaved, or in single precision the
    // left values and then the right ones.
    std::memset(mix, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    const bool single = player.precision == MixPrecision::Single;
    float* right = mix + frames;
    // Run each tick where it falls and mix the frames between ticks, in
    // stretches of one block as the ring is cut.
    std::int32_t done = 0;
    std::int32_t left = m->samplesLeftInTick;
    while (done < frames) {
        if (left == 0) {
            out.fillIndex = first + done / kBlockFrames; // the block the tick falls in
            if (m->tickCallback) m->tickCallback(player, m, m->tickUser);
            left = m->samplesPerTick;
        }
        const std::int32_t n = std::min(left, frames - done);
        if (single) {
            mixVoicesSingle(player.voices, mix + done, right + done, n, player.mixPath);
        } else {
            mixVoicesInStretches(player, mix + 2 * done, n, kBlockFrames,
                                 kBlockFrames - done % kBlockFrames);
        }
        done += n;
        left -= n;
    }
    m->samplesLeftInTick = left;
    // Convert to the ring's 16-bit frames.
    std::int16_t* ring = out.ring + 2 * kBlockFrames * first;
    if (single) {
        convertPlanarToPcm16(ring, mix, right, frames);
    } else {
        convertToPcm16(ring, mix, frames);
    }
    if (out.open) {
        out.open->ringRefilled(static_cast<std::uint32_t>(kBlockFrames * 4 * first),
                               static_cast<std::uint32_t>(frames * 4));
    }
    // Move the fill index past the blocks.
    out.fillIndex = first + count == kRingBlocks ? 0 : first + count;
}

void serviceRing(Player& player) {
    PlaybackOutput& out = player.output;
    audio::RingDevice* device = out.open;
    if (!device) return;
    const std::uint64_t framesPlayed = device->playedBytes() / 4;
    const std::int32_t playingBlock =
        static_cast<std::int32_t>(framesPlayed % kRingFrames) / kBlockFrames;
    // Every finished block up to the one being played, in at most two runs
    // (before and after the ring's end).
    while (out.fillIndex != playingBlock) {
        const std::int32_t end = playingBlock > out.fillIndex ? playingBlock : kRingBlocks;
        out.fillInProgress.store(true, std::memory_order_release);
        fillBlocks(player, end - out.fillIndex);
        out.fillInProgress.store(false, std::memory_order_release);
    }
    device->ringWritten();
}

void playbackThread(Player& player) {
    PlaybackOutput& out = player.output;
    out.open->raiseThreadPriority();
    out.threadFinished.store(false, std::memory_order_release);
    while (!out.stopRequest.load(std::memory_order_acquire)) {
        serviceRing(player);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.threadFinished.store(true, std::memory_order_release);
}

void waitForFillToFinish(Player& player) {
    while (player.output.fillInProgress.load(std::memory_order_acquire)) {}
}

std::int32_t fillIndex(const Player& player) {
    return player.output.fillIndex;
}
const std::int16_t* outputRing(const Player& player) {
    return player.output.ring;
}
XmModule* playingModule(const Player& player) {
    return player.output.playing;
}

} // namespace tarvo::music
