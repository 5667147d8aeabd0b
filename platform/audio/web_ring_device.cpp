#include "platform/audio/web_ring_device.h"

#include <emscripten.h>
#include <emscripten/html5.h>

// clang-format off
EM_JS(int, tarvo_audio_open, (int sampleRate), {
    if (!Module.tarvoAudioContext) {
        try {
            Module.tarvoAudioContext = new AudioContext({sampleRate: sampleRate});
        } catch (e) {
            return 0;
        }
    }
    return Module.tarvoAudioContext.sampleRate === sampleRate ? 1 : 0;
});

// One node pulls 2,048 frames at a time: each sample is read from the ring at
// the play position, converted to the -1..1 range and counted as played.
EM_JS(void, tarvo_audio_play, (const short* ring, int frames), {
    var context = Module.tarvoAudioContext;
    var node = context.createScriptProcessor(2048, 0, 2);
    var state = {node: node, played: 0};
    var base = ring >> 1;
    node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0);
        var right = event.outputBuffer.getChannelData(1);
        var tap = Module.tarvoAudioTap;
        var position = state.played % frames;
        for (var i = 0; i < left.length; ++i) {
            var l = HEAP16[base + 2 * position];
            var r = HEAP16[base + 2 * position + 1];
            left[i] = l / 32768;
            right[i] = r / 32768;
            if (tap && tap.length + 2 <= tap.samples.length) {
                tap.samples[tap.length++] = l;
                tap.samples[tap.length++] = r;
            }
            if (++position === frames) position = 0;
        }
        state.played += left.length;
    };
    node.connect(context.destination);
    Module.tarvoAudioState = state;
    if (context.state !== "running") context.resume();
});

EM_JS(double, tarvo_audio_played_frames, (), {
    return Module.tarvoAudioState ? Module.tarvoAudioState.played : 0;
});

EM_JS(void, tarvo_audio_reset, (), {
    var state = Module.tarvoAudioState;
    if (!state) return;
    state.node.onaudioprocess = null;
    state.node.disconnect();
    Module.tarvoAudioState = null;
});

EM_JS(void, tarvo_audio_close, (), {
    if (Module.tarvoAudioContext) Module.tarvoAudioContext.suspend();
});
// clang-format on

namespace tarvo::audio {

WebRingDevice::~WebRingDevice() {
    close();
}

bool WebRingDevice::open(const RingFormat& format) {
    close();
    // Web Audio takes float samples; the ring is always 16-bit stereo.
    if (format.channels != 2 || format.bitsPerSample != 16) return false;
    open_ = tarvo_audio_open(format.sampleRate) != 0;
    return open_;
}

void WebRingDevice::play(const std::int16_t* ring, std::uint32_t bytes) {
    if (!open_) return;
    reset();
    tarvo_audio_play(ring, static_cast<int>(bytes / 4));
    playing_ = true;
}

std::uint64_t WebRingDevice::playedBytes() {
    return static_cast<std::uint64_t>(tarvo_audio_played_frames()) * 4;
}

void WebRingDevice::reset() {
    if (!playing_) return;
    tarvo_audio_reset();
    playing_ = false;
}

void WebRingDevice::close() {
    reset();
    if (!open_) return;
    tarvo_audio_close();
    open_ = false;
}

long startRingPoll(void (*poll)(void* user), void* user) {
    return emscripten_set_interval(poll, 5.0, user);
}

void stopRingPoll(long timer) {
    if (timer != 0) emscripten_clear_interval(timer);
}

} // namespace tarvo::audio
