// Single-precision voice mixer: each voice is mixed over the whole span of a
// call in chunks that end only at a loop or sample end (counted exactly, with
// one division) or at the end of a volume ramp. Positions step by the whole
// 32.32 step every frame and a ramp's gain is taken from its start and the
// frames done, so the samples do not depend on how the frames are cut into calls.
#include "music/mixer.h"
#include "music/xm_module.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARVO_SINGLE_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TARVO_SINGLE_SIMD128 1
#endif

namespace tarvo::music {
namespace {

constexpr float kFracUnit = 1.0f / 16777216.0f; // the interpolation weight has 24 bits
// A position no voice reaches: the fold limit of a run that does not fold.
constexpr std::uint64_t kNever = 0x7fffffffffffffffu;
// The longest run that folds, so that its frames times its step stay below 2^63.
constexpr std::int64_t kLongestFoldedRun = std::int64_t{1} << 22;

// A stretch of frames of one voice. Its positions step up by `delta` (a backward
// leg outside a fold steps down); a run inside a loop folds them there, so it
// crosses any number of loop ends without being cut:
//   after each frame, a position at or past wrapAt moves back by wrapBy (the
//   loop, or twice the loop for ping-pong), and
//   a position at or past mirrorAt (the end of a ping-pong loop) is read at
//   mirrorSum - position: the way back, unfolded.
// wrapAt, wrapBy and mirrorAt are whole frames; mirrorSum is one 2^-32 short of one.
struct Run {
    float* left;
    float* right;
    std::uint64_t position; // 32.32, of frame 0
    std::uint64_t delta;
    std::uint64_t wrapAt, wrapBy;
    std::uint64_t mirrorAt, mirrorSum;
    std::int32_t frames;
    float gainLeft, gainRight;
    float growLeft, growRight; // gain added per frame of a ramp
    float rampFramesDone;      // frames of the ramp before frame 0 of the run
};

inline std::uint64_t readPosition(const Run& r, std::uint64_t u) {
    return u >= r.mirrorAt ? r.mirrorSum - u : u;
}

inline std::uint64_t nextPosition(const Run& r, std::uint64_t u) {
    u += r.delta;
    return u >= r.wrapAt ? u - r.wrapBy : u;
}

// Frame value at position p: linear interpolation with a 24-bit weight.
inline float valueAt(const std::int16_t* data, std::uint64_t p) {
    const std::int32_t i = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
    const float s0 = data[i];
    const float s1 = data[i + 1];
    const float t = static_cast<float>(static_cast<std::uint32_t>(p) >> 8) * kFracUnit;
    return s0 + t * (s1 - s0);
}

// The reference loop: every other path gives the same samples, bit for bit.
void mixRunScalar(const std::int16_t* data, const Run& r) {
    std::uint64_t u = r.position;
    if (r.growLeft == 0.0f && r.growRight == 0.0f) {
        for (std::int32_t k = 0; k < r.frames; ++k, u = nextPosition(r, u)) {
            const float v = valueAt(data, readPosition(r, u));
            r.left[k] += v * r.gainLeft;
            r.right[k] += v * r.gainRight;
        }
        return;
    }
    for (std::int32_t k = 0; k < r.frames; ++k, u = nextPosition(r, u)) {
        const float v = valueAt(data, readPosition(r, u));
        const float done = r.rampFramesDone + static_cast<float>(k);
        r.left[k] += v * (r.gainLeft + done * r.growLeft);
        r.right[k] += v * (r.gainRight + done * r.growRight);
    }
}

#if defined(TARVO_SINGLE_AVX2)
// Eight frames at a time, their positions split into whole frames and
// fractions (eight lanes each) that step with a carry; every fold limit is a
// whole frame, so the folds compare and move whole parts only. One gather
// reads each frame with its successor.
struct EightPositions {
    __m256i whole, frac;
    __m256i stepWhole, stepFrac, stepFracFlipped; // eight steps; the fraction's sign bit flipped
    __m256i wrapBefore, wrapBy, mirrorBefore, mirrorSum; // whole frames
};

// What a run's positions go through: nothing, a wrap at a forward loop's end, or
// a wrap and the mirror of a ping-pong loop.
enum class Folding { None, Wrap, WrapAndMirror };

__attribute__((target("avx2"))) inline __m256i splat(std::uint64_t wholeOf) {
    return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(wholeOf >> 32)));
}

template <Folding Fold>
__attribute__((target("avx2"))) inline EightPositions startPositions(const Run& r) {
    std::uint32_t whole[8], frac[8]; // read unaligned: a Windows stack keeps 16 bytes
    for (int k = 0; k < 8; ++k) {
        std::uint64_t u = r.position + static_cast<std::uint64_t>(k) * r.delta;
        if (Fold != Folding::None && u >= r.wrapAt) u -= r.wrapBy; // 7 steps fold at most once
        whole[k] = static_cast<std::uint32_t>(u >> 32);
        frac[k] = static_cast<std::uint32_t>(u);
    }
    const std::uint64_t step8 = 8 * r.delta;
    const __m256i sign = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    EightPositions e;
    e.whole = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(whole));
    e.frac = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frac));
    e.stepWhole = splat(step8);
    e.stepFrac = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step8)));
    e.stepFracFlipped = _mm256_xor_si256(e.stepFrac, sign);
    e.wrapBefore = _mm256_sub_epi32(splat(r.wrapAt), _mm256_set1_epi32(1));
    e.wrapBy = splat(r.wrapBy);
    e.mirrorBefore = _mm256_sub_epi32(splat(r.mirrorAt), _mm256_set1_epi32(1));
    e.mirrorSum = splat(r.mirrorSum);
    return e;
}

// The values of the next eight frames; with Masked, only of the lanes set in
// `live` (the others read nothing and come out as 0).
template <Folding Fold, bool Masked = false>
__attribute__((target("avx2"))) inline __m256
eightValues(const std::int16_t* data, EightPositions& e, __m256i live = __m256i{}) {
    __m256i whole = e.whole, frac = e.frac;
    if (Fold == Folding::WrapAndMirror) { // mirrorSum - u, split: a whole part and ~fraction
        const __m256i back = _mm256_cmpgt_epi32(whole, e.mirrorBefore);
        whole = _mm256_blendv_epi8(whole, _mm256_sub_epi32(e.mirrorSum, whole), back);
        frac = _mm256_xor_si256(frac, back);
    }
    // The next eight: the fraction's carry is where the sum came out below the step.
    const __m256i sign = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    e.frac = _mm256_add_epi32(e.frac, e.stepFrac);
    const __m256i carry = _mm256_cmpgt_epi32(e.stepFracFlipped, _mm256_xor_si256(e.frac, sign));
    e.whole = _mm256_sub_epi32(_mm256_add_epi32(e.whole, e.stepWhole), carry);
    if (Fold != Folding::None) {
        e.whole = _mm256_sub_epi32(
            e.whole, _mm256_and_si256(_mm256_cmpgt_epi32(e.whole, e.wrapBefore), e.wrapBy));
    }
    const int* pairsAt = reinterpret_cast<const int*>(data);
    const __m256i pairs = // frames i and i + 1
        Masked ? _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), pairsAt, whole, live, 2)
               : _mm256_i32gather_epi32(pairsAt, whole, 2);
    const __m256 s0 = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
    const __m256 s1 = _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
    const __m256 t =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(frac, 8)), _mm256_set1_ps(kFracUnit));
    return _mm256_add_ps(s0, _mm256_mul_ps(t, _mm256_sub_ps(s1, s0)));
}

__attribute__((target("avx2"))) inline void addEight(float* out, __m256 v, __m256 gain) {
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(v, gain)));
}

template <Folding Fold>
__attribute__((target("avx2"))) void mixRunAvx2(const std::int16_t* data, const Run& r) {
    EightPositions e = startPositions<Fold>(r);
    std::int32_t k = 0;
    float* left = r.left;
    float* right = r.right;
    const std::int32_t frames = r.frames; // kept apart from the stores to the output
    const __m256 gainLeft = _mm256_set1_ps(r.gainLeft), gainRight = _mm256_set1_ps(r.gainRight);
    if (r.growLeft == 0.0f && r.growRight == 0.0f) {
        for (; k + 8 <= frames; k += 8, left += 8, right += 8) {
            const __m256 v = eightValues<Fold>(data, e);
            addEight(left, v, gainLeft);
            addEight(right, v, gainRight);
        }
    } else {
        const __m256 frame = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
        const __m256 growLeft = _mm256_set1_ps(r.growLeft), growRight = _mm256_set1_ps(r.growRight);
        const float doneBefore = r.rampFramesDone;
        for (; k + 8 <= frames; k += 8, left += 8, right += 8) {
            const __m256 done =
                _mm256_add_ps(_mm256_set1_ps(doneBefore + static_cast<float>(k)), frame);
            const __m256 v = eightValues<Fold>(data, e);
            addEight(left, v, _mm256_add_ps(gainLeft, _mm256_mul_ps(done, growLeft)));
            addEight(right, v, _mm256_add_ps(gainRight, _mm256_mul_ps(done, growRight)));
        }
    }
    if (k < frames) { // the last frames as eight with the lanes past the run masked off
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(frames - k),
                                                _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        const __m256 v = eightValues<Fold, true>(data, e, live);
        const __m256 done = _mm256_add_ps(_mm256_set1_ps(r.rampFramesDone + static_cast<float>(k)),
                                          _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0));
        const __m256 gl = _mm256_add_ps(gainLeft, _mm256_mul_ps(done, _mm256_set1_ps(r.growLeft)));
        const __m256 gr =
            _mm256_add_ps(gainRight, _mm256_mul_ps(done, _mm256_set1_ps(r.growRight)));
        _mm256_maskstore_ps(left, live,
                            _mm256_add_ps(_mm256_maskload_ps(left, live), _mm256_mul_ps(v, gl)));
        _mm256_maskstore_ps(right, live,
                            _mm256_add_ps(_mm256_maskload_ps(right, live), _mm256_mul_ps(v, gr)));
    }
}

void mixRunAvx2Any(const std::int16_t* data, const Run& r) {
    if (r.mirrorAt != kNever) {
        mixRunAvx2<Folding::WrapAndMirror>(data, r);
    } else if (r.wrapBy != 0) {
        mixRunAvx2<Folding::Wrap>(data, r);
    } else {
        mixRunAvx2<Folding::None>(data, r);
    }
}
#endif

#if defined(TARVO_SINGLE_SIMD128)
// What is left of run `r` after its first k frames, which took it to position u.
Run restOf(const Run& r, std::int32_t k, std::uint64_t u) {
    Run rest = r;
    rest.left = r.left + k;
    rest.right = r.right + k;
    rest.position = u;
    rest.frames = r.frames - k;
    rest.rampFramesDone = r.rampFramesDone + static_cast<float>(k);
    return rest;
}

// Four frames at a time; the positions are read one by one (WebAssembly has no gather).
void mixRunSimd128(const std::int16_t* data, const Run& r) {
    std::uint64_t u = r.position;
    std::int32_t k = 0;
    const v128_t unit = wasm_f32x4_splat(kFracUnit);
    const v128_t frame = wasm_f32x4_make(0, 1, 2, 3);
    for (; k + 4 <= r.frames; k += 4) {
        std::int32_t pair[4];
        std::uint32_t frac[4];
        for (int j = 0; j < 4; ++j, u = nextPosition(r, u)) {
            const std::uint64_t p = readPosition(r, u);
            std::memcpy(&pair[j],
                        data + static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32)),
                        sizeof pair[j]);
            frac[j] = static_cast<std::uint32_t>(p) >> 8;
        }
        const v128_t pairs = wasm_v128_load(pair);
        const v128_t s0 = wasm_f32x4_convert_i32x4(wasm_i32x4_shr(wasm_i32x4_shl(pairs, 16), 16));
        const v128_t s1 = wasm_f32x4_convert_i32x4(wasm_i32x4_shr(pairs, 16));
        const v128_t t = wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_v128_load(frac)), unit);
        const v128_t v = wasm_f32x4_add(s0, wasm_f32x4_mul(t, wasm_f32x4_sub(s1, s0)));
        const v128_t done =
            wasm_f32x4_add(wasm_f32x4_splat(r.rampFramesDone + static_cast<float>(k)), frame);
        const v128_t gl = wasm_f32x4_add(wasm_f32x4_splat(r.gainLeft),
                                         wasm_f32x4_mul(done, wasm_f32x4_splat(r.growLeft)));
        const v128_t gr = wasm_f32x4_add(wasm_f32x4_splat(r.gainRight),
                                         wasm_f32x4_mul(done, wasm_f32x4_splat(r.growRight)));
        wasm_v128_store(r.left + k,
                        wasm_f32x4_add(wasm_v128_load(r.left + k), wasm_f32x4_mul(v, gl)));
        wasm_v128_store(r.right + k,
                        wasm_f32x4_add(wasm_v128_load(r.right + k), wasm_f32x4_mul(v, gr)));
    }
    if (k < r.frames) mixRunScalar(data, restOf(r, k, u));
}
#endif

using RunLoop = void (*)(const std::int16_t*, const Run&);

RunLoop runLoopFor(MixPath path) {
    if (!mixPathAvailable(path) || path == MixPath::Automatic) path = fastestMixPath();
#if defined(TARVO_SINGLE_AVX2)
    if (path == MixPath::Avx2) return mixRunAvx2Any;
#endif
#if defined(TARVO_SINGLE_SIMD128)
    if (path == MixPath::Simd128) return mixRunSimd128;
#endif
    return mixRunScalar;
}

// Frames a voice reads before it reaches its next loop or sample end, at most
// `limit`; `reaches` tells whether the end comes within them.
std::int64_t framesToEnd(const Voice& v, std::uint64_t p, std::uint64_t step, std::int64_t limit,
                         bool& reaches) {
    const XmSample& smp = *v.sample;
    const std::uint64_t loopEnd = (static_cast<std::uint64_t>(smp.loopStart) + smp.loopLength)
                                  << 32;
    std::uint64_t distance; // positions left to read, 32.32
    std::int64_t frames;
    if (v.direction == VoiceDirection::Backward) {
        const std::uint64_t start = static_cast<std::uint64_t>(smp.loopStart) << 32;
        if (p < start || p >= loopEnd) {
            reaches = true;
            return 0;
        }
        distance = p - start; // frames are read down to the loop start itself
        frames = step == 0 ? limit
                           : static_cast<std::int64_t>(std::min<std::uint64_t>(
                                 distance / step + 1, static_cast<std::uint64_t>(limit) + 1));
    } else {
        // A position past the loop end (an offset) plays on to the sample end.
        const std::uint64_t end =
            p < loopEnd ? loopEnd : static_cast<std::uint64_t>(smp.length) << 32;
        if (p >= end) {
            reaches = true;
            return 0;
        }
        distance = end - p;
        frames = step == 0 ? limit
                           : static_cast<std::int64_t>(std::min<std::uint64_t>(
                                 (distance - 1) / step + 1, static_cast<std::uint64_t>(limit) + 1));
    }
    reaches = frames <= limit && step != 0;
    return std::min(frames, limit);
}

// Brings a voice that reached its loop or sample end back into its loop, or ends it.
void wrap(Voice& v, std::uint64_t& p) {
    const XmSample& smp = *v.sample;
    const std::int64_t start = static_cast<std::int64_t>(smp.loopStart) << 32;
    const std::int64_t len = static_cast<std::int64_t>(smp.loopLength) << 32;
    if (len <= 0 || (smp.loopType != kXmLoopForward && smp.loopType != kXmLoopPingPong)) {
        v.sample = nullptr;
        p = 0;
        return;
    }
    if (smp.loopType == kXmLoopForward) {
        const std::int64_t u = static_cast<std::int64_t>(p) - start;
        std::int64_t r = u % len;
        if (r < 0) r += len;
        p = static_cast<std::uint64_t>(start + r);
        v.direction = VoiceDirection::Forward;
        return;
    }
    // The position along the loop unfolded: forward on [0, len), back on [len, 2 len).
    std::int64_t u = static_cast<std::int64_t>(p) - start;
    if (v.direction == VoiceDirection::Backward) u = -u - 1; // reflected at the loop start
    u %= 2 * len;
    if (u < 0) u += 2 * len;
    if (u >= len) {
        v.direction = VoiceDirection::Backward;
        u = 2 * len - u - 1;
    } else {
        v.direction = VoiceDirection::Forward;
    }
    p = static_cast<std::uint64_t>(start + u);
}

// Frames done of the voice's running ramp.
float rampFramesDone(const Voice& v) {
    return static_cast<float>((v.rampLength != 0 ? v.rampLength : kRampFrames) - v.rampFramesLeft);
}

// The levels a voice settles at once its ramp ends.
void settle(Voice& v) {
    if (v.fineGains) {
        v.levelLeft = levelOfGain(v.gainLeft);
        v.levelRight = levelOfGain(v.gainRight);
        return;
    }
    v.levelLeft = static_cast<std::uint32_t>(v.volumeLeft) * 256;
    v.levelRight = static_cast<std::uint32_t>(v.volumeRight) * 256;
}

// Whether the voice's targets moved since its ramp started.
bool targetsMoved(const Voice& v) {
    if (v.fineGains) return v.gainLeft != v.rampGainLeft || v.gainRight != v.rampGainRight;
    return v.volumeLeft != v.rampTargetLeft || v.volumeRight != v.rampTargetRight;
}

// Starts a ramp towards new target volumes from where the running one stands.
void retarget(Voice& v) {
    if (v.rampFramesLeft != 0) { // the level reached so far starts the new ramp
        const float done = rampFramesDone(v);
        v.levelLeft = levelOfGain(gainOfLevel(v.levelLeft) + done * v.rampStepLeft);
        v.levelRight = levelOfGain(gainOfLevel(v.levelRight) + done * v.rampStepRight);
    }
    const std::int32_t length = v.rampFrames != 0 ? v.rampFrames : kRampFrames;
    v.rampLength = length;
    if (v.fineGains) { // unrounded gains: a ramp runs when their levels move
        v.rampGainLeft = v.gainLeft;
        v.rampGainRight = v.gainRight;
        const float unit = 1.0f / static_cast<float>(length);
        v.rampStepLeft = (v.gainLeft - gainOfLevel(v.levelLeft)) * unit;
        v.rampStepRight = (v.gainRight - gainOfLevel(v.levelRight)) * unit;
        const bool moves =
            levelOfGain(v.gainLeft) != v.levelLeft || levelOfGain(v.gainRight) != v.levelRight;
        v.rampFramesLeft = moves ? length : 0;
        if (!moves) {
            v.rampStepLeft = v.rampStepRight = 0.0f;
            settle(v);
        }
        return;
    }
    v.rampTargetLeft = v.volumeLeft;
    v.rampTargetRight = v.volumeRight;
    const std::int32_t dL = v.volumeLeft - static_cast<std::int32_t>(v.levelLeft / 256);
    const std::int32_t dR = v.volumeRight - static_cast<std::int32_t>(v.levelRight / 256);
    const float unit = 1.0f / 255.0f / static_cast<float>(length);
    v.rampStepLeft = static_cast<float>(dL) * unit;
    v.rampStepRight = static_cast<float>(dR) * unit;
    v.rampFramesLeft = (dL != 0 || dR != 0) ? length : 0;
    if (v.rampFramesLeft == 0) settle(v);
}

// The fold of a voice that plays inside its loop with a step of at most an
// eighth of it (so eight frames fold at most once): its run then goes on to
// the end of the call. False for any other voice, which is cut at its next end.
bool foldOf(const Voice& v, std::uint64_t p, std::uint64_t step, Run& run) {
    const XmSample& smp = *v.sample;
    const std::uint64_t start = static_cast<std::uint64_t>(smp.loopStart) << 32;
    const std::uint64_t len = static_cast<std::uint64_t>(smp.loopLength) << 32;
    const std::uint64_t end = start + len;
    if (step == 0 || p >= end || step >= (std::uint64_t{1} << 40)) return false;
    if (smp.loopType == kXmLoopForward && v.direction == VoiceDirection::Forward &&
        step <= len / 8) {
        run.position = p;
        run.wrapAt = end;
        run.wrapBy = len;
        return true;
    }
    if (smp.loopType == kXmLoopPingPong && step <= len / 4) {
        const bool back = v.direction == VoiceDirection::Backward;
        if (back && p < start) return false;
        run.mirrorAt = end;
        run.mirrorSum = 2 * end - 1;
        run.position = back ? run.mirrorSum - p : p;
        run.wrapAt = end + len;
        run.wrapBy = 2 * len;
        return true;
    }
    return false;
}

// Where a folded run that went u past its loop ends leaves its voice.
std::uint64_t unfold(Voice& v, const Run& run, std::uint64_t u) {
    if (u >= run.wrapAt) u = run.wrapAt - run.wrapBy + (u - run.wrapAt) % run.wrapBy;
    if (u >= run.mirrorAt) {
        v.direction = VoiceDirection::Backward;
        return run.mirrorSum - u;
    }
    v.direction = VoiceDirection::Forward;
    return u;
}

void mixVoiceSingle(Voice& v, float* left, float* right, std::int32_t frameCount, RunLoop loop) {
    std::int32_t remaining = frameCount;
    while (remaining > 0 && v.sample) {
        const XmSample& smp = *v.sample;
        if (!smp.data || smp.length == 0) { // nothing to play: ends at once
            v.sample = nullptr;
            v.positionInt = 0;
            v.positionFrac = 0;
            return;
        }
        std::uint64_t p = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.positionInt))
                              << 32 |
                          v.positionFrac;
        if (static_cast<std::int64_t>(p) < 0) p = 0; // a damaged position starts the sample
        const std::uint64_t step =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.stepInt)) << 32 | v.stepFrac;
        if (v.rampFramesLeft == 0 || targetsMoved(v)) retarget(v);

        Run run{left, right, p, step, kNever, 0, kNever, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        bool reaches = false;
        const bool folded = foldOf(v, p, step, run);
        std::int64_t n = folded ? std::min<std::int64_t>(remaining, kLongestFoldedRun)
                                : framesToEnd(v, p, step, remaining, reaches);
        if (!folded && v.direction == VoiceDirection::Backward) run.delta = ~step + 1;
        if (v.rampFramesLeft != 0 && n > v.rampFramesLeft) {
            n = v.rampFramesLeft;
            reaches = false;
        }
        run.frames = static_cast<std::int32_t>(n);
        if (v.rampFramesLeft != 0) {
            run.gainLeft = gainOfLevel(v.levelLeft);
            run.gainRight = gainOfLevel(v.levelRight);
            run.growLeft = v.rampStepLeft;
            run.growRight = v.rampStepRight;
            run.rampFramesDone = rampFramesDone(v);
            loop(smp.data, run);
            v.rampFramesLeft -= run.frames;
            if (v.rampFramesLeft == 0) {
                v.rampStepLeft = v.rampStepRight = 0.0f;
                settle(v);
            }
        } else if (v.fineGains) {
            run.gainLeft = v.gainLeft;
            run.gainRight = v.gainRight;
            if (run.gainLeft != 0.0f || run.gainRight != 0.0f) loop(smp.data, run);
        } else if (v.volumeLeft != 0 || v.volumeRight != 0) {
            run.gainLeft = gainOfVolume(v.volumeLeft);
            run.gainRight = gainOfVolume(v.volumeRight);
            loop(smp.data, run);
        }
        p = run.position + static_cast<std::uint64_t>(run.frames) * run.delta;
        if (folded) p = unfold(v, run, p);
        left += run.frames;
        right += run.frames;
        remaining -= run.frames;
        if (reaches) wrap(v, p);
        v.positionInt = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
        v.positionFrac = static_cast<std::uint32_t>(p);
    }
}

} // namespace

void mixVoicesSingle(Voice* table, float* left, float* right, std::int32_t frameCount,
                     MixPath path) {
    if (frameCount <= 0 || !left || !right || !table) return;
    const RunLoop loop = runLoopFor(path);
    for (std::uint64_t playing = playingVoices(table); playing != 0; playing &= playing - 1) {
        mixVoiceSingle(table[std::countr_zero(playing)], left, right, frameCount, loop);
    }
}

} // namespace tarvo::music
