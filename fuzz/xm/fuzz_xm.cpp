// libFuzzer target: loads a module from the input, plays a few rows through the
// replay engine and mixes, and also starts every loaded sample on voices of its
// own with steps, positions and directions taken from the input.
#include "music/byte_source.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music/replay.h"
#include "music/xm_module.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace tarvo::music;

namespace {

float gMix[2 * 1024];

void startSamplesOnVoices(XmModule* m, const std::uint8_t* data, std::size_t size) {
    int voice = 40; // above the channels' own voices and their twins' common range
    for (int i = 0; i < m->instrumentCount && voice < kVoiceCount; ++i) {
        for (int s = 0; s < m->instruments[i].sampleCount && voice < kVoiceCount; ++s) {
            const XmSample* smp = m->instruments[i].samples[s];
            if (!smp || smp == &emptySample) continue;
            const std::uint8_t k = size ? data[(static_cast<std::size_t>(voice) * 7) % size] : 0;
            Voice& v = voices()[voice++];
            v.sample = smp;
            v.direction = (k & 1) ? 2 : 1;
            v.stepInt = (k >> 1) * 3; // up to 381 frames per output frame
            v.stepFrac = static_cast<std::uint32_t>(k) * 0x01010101u;
            v.positionInt = smp->length ? static_cast<std::int32_t>(k % smp->length) : 0;
            v.positionFrac = 0;
            v.volumeLeft = k;
            v.volumeRight = 255 - k;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    installMemorySource(data, static_cast<std::int32_t>(size));
    XmModule* m = loadModule(0, nullptr);
    if (!m) return 0;
    resetPlaybackState(m);
    startSamplesOnVoices(m, data, size);
    for (int tick = 0; tick < 96; ++tick) {
        m->tickCallback(m);
        const std::int32_t frames = std::min<std::int32_t>(m->samplesPerTick, 1024) / 8;
        std::fill(gMix, gMix + 2 * frames, 0.0f);
        // Cut as the ring's blocks cut a tick, from an input-chosen first stretch.
        const std::int32_t first = 1 + (size ? data[tick % size] : 0) % 44;
        mixVoicesInStretches(gMix, frames, 44, first);
    }
    std::int16_t pcm[2 * 1024];
    convertToPcm16(pcm, gMix, 1024);
    freeModule(m);
    return 0;
}
