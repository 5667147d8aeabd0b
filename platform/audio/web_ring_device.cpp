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

// The processor on the audio thread: it loops its own copy of the ring, takes the
// refilled blocks that the page posts to its port, and posts back the frames it has
// played after every eighth render quantum (23 ms at 44.1 kHz: the poll refills far
// behind the play position of a second's ring, and each message costs the page's main
// thread an event); for a tap, the samples and the audio clock's frame after every one.
// Its source is this function's text, loaded from a Blob URL: the page still loads only
// its own files.
EM_JS(void, tarvo_audio_define_processor, (), {
    if (Module.tarvoRingProcessorUrl) return;
    function processor() {
        class TarvoRing extends AudioWorkletProcessor {
            constructor(options) {
                super();
                this.ring = options.processorOptions.ring;
                this.frames = this.ring.length / 2;
                this.tap = options.processorOptions.tap;
                this.position = 0;
                this.played = 0;
                this.quanta = 0;
                this.running = true;
                this.port.onmessage = (event) => {
                    var m = event.data;
                    if (m.stop) this.running = false;
                    else this.ring.set(m.samples, 2 * m.frame);
                };
            }
            process(inputs, outputs) {
                if (!this.running) return false;
                var left = outputs[0][0], right = outputs[0][1];
                var ring = this.ring, position = this.position;
                var tapped = this.tap ? new Int16Array(2 * left.length) : null;
                for (var i = 0; i < left.length; ++i) {
                    var l = ring[2 * position], r = ring[2 * position + 1];
                    left[i] = l / 32768;
                    right[i] = r / 32768;
                    if (tapped) {
                        tapped[2 * i] = l;
                        tapped[2 * i + 1] = r;
                    }
                    if (++position === this.frames) position = 0;
                }
                this.position = position;
                this.played += left.length;
                if (tapped || ++this.quanta % 8 === 0)
                    this.port.postMessage({played: this.played, frame: currentFrame, samples: tapped});
                return true;
            }
        }
        registerProcessor("tarvo-ring", TarvoRing);
    }
    var source = "(" + processor.toString() + ")();";
    Module.tarvoRingProcessorUrl =
        URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
});

// Starts the node once the context has loaded the processor, with a copy of the ring as
// it is then; until then nothing plays and the played count stays 0.
EM_JS(void, tarvo_audio_play, (const short* ring, int frames), {
    var context = Module.tarvoAudioContext;
    var state = {node: null, played: 0, stopped: false};
    Module.tarvoAudioState = state;
    if (!context.tarvoRingLoaded)
        context.tarvoRingLoaded = context.audioWorklet.addModule(Module.tarvoRingProcessorUrl);
    context.tarvoRingLoaded.then(function() {
        if (state.stopped) return;
        var base = ring >> 1;
        var tap = Module.tarvoAudioTap;
        var node = new AudioWorkletNode(context, "tarvo-ring", {
            numberOfInputs: 0,
            numberOfOutputs: 1,
            outputChannelCount: [2],
            processorOptions: {ring: HEAP16.slice(base, base + 2 * frames), tap: !!tap},
        });
        node.port.onmessage = function(event) {
            var m = event.data;
            state.played = m.played;
            if (m.samples && tap && tap.length < tap.samples.length) {
                var at = m.frame - tap.length / 2; // where the audio clock put the first sample
                if (tap.start === undefined) tap.start = at;
                tap.drift = Math.max(tap.drift, Math.abs(at - tap.start));
                var room = Math.min(m.samples.length, tap.samples.length - tap.length);
                tap.samples.set(m.samples.subarray(0, room), tap.length);
                tap.length += room;
            }
        };
        node.connect(context.destination);
        state.node = node;
    }, function(error) {
        console.error("The audio worklet did not load: " + error);
    });
    if (context.state !== "running") context.resume();
});

// Sends the refilled frames to the processor's copy of the ring.
EM_JS(void, tarvo_audio_refill, (const short* samples, int frame, int frames), {
    var state = Module.tarvoAudioState;
    if (!state || !state.node) return;
    var copy = HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames);
    state.node.port.postMessage({frame: frame, samples: copy}, [copy.buffer]);
});

EM_JS(double, tarvo_audio_played_frames, (), {
    return Module.tarvoAudioState ? Module.tarvoAudioState.played : 0;
});

EM_JS(void, tarvo_audio_reset, (), {
    var state = Module.tarvoAudioState;
    if (!state) return;
    state.stopped = true;
    if (state.node) {
        state.node.port.postMessage({stop: true});
        state.node.port.onmessage = null;
        state.node.disconnect();
    }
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
    tarvo_audio_define_processor();
    tarvo_audio_play(ring, static_cast<int>(bytes / 4));
    ring_ = ring;
    playing_ = true;
}

void WebRingDevice::ringRefilled(std::uint32_t offset, std::uint32_t bytes) {
    if (!playing_) return;
    tarvo_audio_refill(ring_ + offset / 2, static_cast<int>(offset / 4),
                       static_cast<int>(bytes / 4));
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
