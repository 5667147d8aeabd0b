// Voice mixer: chunks bounded by the next loop or sample end and by the end of a
// volume ramp, so the inner loops test nothing but the frame count.
#include "music/mixer.h"
#include "music/xm_module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARVO_MIX_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TARVO_MIX_SIMD128 1
#endif

namespace tarvo::music {
namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv128 = 1.0f / 128.0f;
constexpr double kFracScale = 1.0 / 2147483648.0; // 2^-31
// The step of 256 Hz at 44,100 Hz, for the boundary count of a voice without a step.
constexpr std::uint32_t kIdleStepFrac = 24932236;
// The 8 frames after the data cover a read of index + 1 up to length + 7.
constexpr std::int64_t kGuardFrames = 6;

// Where the mixed frames go: interleaved stereo floats, or (the WebAssembly SIMD
// loops) a plane of left and a plane of right doubles, each holding a float's value.
struct MixTarget {
    float* interleaved;
    double* left;
    double* right;
};

struct Span {
    float* out;             // the chunk's first frame, interleaved
    double *left, *right;   // or in the planes
    std::uint64_t position; // 32.32, two's complement
    std::uint64_t delta;    // step, negated for the backward leg
};

Span spanAt(const MixTarget& target, std::int32_t frame, std::uint64_t position,
            std::uint64_t delta) {
    if (target.interleaved)
        return {target.interleaved + 2 * frame, nullptr, nullptr, position, delta};
    return {nullptr, target.left + frame, target.right + frame, position, delta};
}

std::uint64_t packPosition(const Voice& v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.positionInt)) << 32 |
           v.positionFrac;
}

void unpackPosition(Voice& v, std::uint64_t p) {
    v.positionInt = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
    v.positionFrac = static_cast<std::uint32_t>(p);
}

inline double interpolate(const std::int16_t* data, std::uint64_t p) {
    const std::int32_t i = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
    const double s0 = data[i];
    const double s1 = data[i + 1];
    const double t = static_cast<double>(static_cast<std::uint32_t>(p) >> 1) * kFracScale;
    return s0 + t * (s1 - s0);
}

inline std::uint64_t advance(std::uint64_t p, std::uint64_t delta) {
    return (p & ~std::uint64_t{1}) + delta;
}

// Where n frames of advance take position p: each frame clears the lowest
// fraction bit and then adds the (possibly negated) step.
inline std::uint64_t advanceBy(std::uint64_t p, std::uint64_t delta, std::int32_t n) {
    if (n <= 0) return p;
    return (p & ~std::uint64_t{1}) + delta +
           static_cast<std::uint64_t>(n - 1) * (delta & ~std::uint64_t{1});
}

// a / b for b > 0, in 32 bits when both fit: the same quotient, and a 64-bit
// division costs several times a 32-bit one where the compiler does not pick
// the narrow form itself (WebAssembly engines run i64.div_u as it stands).
inline std::uint64_t quotient(std::uint64_t a, std::uint64_t b) {
    if (((a | b) >> 32) == 0) return static_cast<std::uint32_t>(a) / static_cast<std::uint32_t>(b);
    return a / b;
}

#if defined(__SSE2__)
// out[0..1] += value x (left gain, right gain), formed in double and stored as
// floats: the same arithmetic as two scalar statements, one instruction each.
inline void addFrame(float* out, double value, __m128d gains) {
    const __m128d current =
        _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<double*>(out))));
    const __m128d sum = _mm_add_pd(current, _mm_mul_pd(_mm_set1_pd(value), gains));
    _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(_mm_cvtpd_ps(sum)));
}
#endif

// Frames at fixed gains, two per iteration; same results as one at a time.
// The scalar loops are the reference that the vector loops match exactly.
std::uint64_t mixSteadyScalar(const std::int16_t* data, const Span& s, std::int32_t n, float gainL,
                              float gainR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    const double gl = gainL, gr = gainR;
    std::int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const double a = interpolate(data, p);
        const std::uint64_t p1 = advance(p, s.delta);
        const double b = interpolate(data, p1);
        p = advance(p1, s.delta);
        out[0] = static_cast<float>(out[0] + a * gl);
        out[1] = static_cast<float>(out[1] + a * gr);
        out[2] = static_cast<float>(out[2] + b * gl);
        out[3] = static_cast<float>(out[3] + b * gr);
        out += 4;
    }
    if (k < n) {
        const double a = interpolate(data, p);
        p = advance(p, s.delta);
        out[0] = static_cast<float>(out[0] + a * gl);
        out[1] = static_cast<float>(out[1] + a * gr);
    }
    return p;
}

// Frames under a ramp; the gains grow after each frame and are returned.
std::uint64_t mixRampScalar(const std::int16_t* data, const Span& s, std::int32_t n, float& gainL,
                            float& gainR, float stepL, float stepR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    for (std::int32_t k = 0; k < n; ++k) {
        const double a = interpolate(data, p);
        p = advance(p, s.delta);
        out[0] = static_cast<float>(out[0] + a * static_cast<double>(gainL));
        out[1] = static_cast<float>(out[1] + a * static_cast<double>(gainR));
        gainL += stepL;
        gainR += stepR;
        out += 2;
    }
    return p;
}

#if defined(__SSE2__)
#define TARVO_MIX_SSE2 1
std::uint64_t mixSteadySse2(const std::int16_t* data, const Span& s, std::int32_t n, float gainL,
                            float gainR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    std::int32_t k = 0;
    const __m128d gains = _mm_set_pd(gainR, gainL);
    for (; k + 2 <= n; k += 2) {
        const double a = interpolate(data, p);
        const std::uint64_t p1 = advance(p, s.delta);
        const double b = interpolate(data, p1);
        p = advance(p1, s.delta);
        addFrame(out, a, gains);
        addFrame(out + 2, b, gains);
        out += 4;
    }
    if (k < n) {
        addFrame(out, interpolate(data, p), gains);
        p = advance(p, s.delta);
    }
    return p;
}

std::uint64_t mixRampSse2(const std::int16_t* data, const Span& s, std::int32_t n, float& gainL,
                          float& gainR, float stepL, float stepR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    // The two gains as a float pair: one add per frame, rounded as two scalars.
    __m128 gains = _mm_set_ps(0.0f, 0.0f, gainR, gainL);
    const __m128 steps = _mm_set_ps(0.0f, 0.0f, stepR, stepL);
    for (std::int32_t k = 0; k < n; ++k) {
        const double a = interpolate(data, p);
        p = advance(p, s.delta);
        addFrame(out, a, _mm_cvtps_pd(gains));
        gains = _mm_add_ps(gains, steps);
        out += 2;
    }
    alignas(16) float g[4];
    _mm_store_ps(g, gains);
    gainL = g[0];
    gainR = g[1];
    return p;
}
#endif

#if defined(TARVO_MIX_AVX2)
// Frames i and i + 1 of position p (i its whole part) in one 32-bit load.
inline std::int32_t loadPair(const std::int16_t* data, std::uint64_t p) {
    std::int32_t pair;
    std::memcpy(&pair, data + static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32)),
                sizeof pair);
    return pair;
}
#endif

#if defined(TARVO_MIX_AVX2)

// The low halves (fractions) of the positions of the next four frames. After
// the first frame the positions grow by the even step alone, so the fractions
// are kept in one register as a straight line (mod 2^32), and only the first
// group takes the true first position in lane 0.
struct FourFractions {
    __m128i current; // the group about to be read
    __m128i line;    // lane k: frame k of the current group, lane 0 on the line
    __m128i step;    // four even steps
};

__attribute__((target("avx2"))) inline FourFractions startFractions(std::uint64_t p,
                                                                    std::uint64_t delta) {
    const std::uint32_t even = static_cast<std::uint32_t>(delta) & ~1u;
    const std::uint32_t q1 =
        (static_cast<std::uint32_t>(p) & ~1u) + static_cast<std::uint32_t>(delta);
    FourFractions f;
    f.line = _mm_set_epi32(static_cast<std::int32_t>(q1 + 2 * even),
                           static_cast<std::int32_t>(q1 + even), static_cast<std::int32_t>(q1),
                           static_cast<std::int32_t>(q1 - even));
    f.current =
        _mm_insert_epi32(f.line, static_cast<std::int32_t>(static_cast<std::uint32_t>(p)), 0);
    f.step = _mm_set1_epi32(static_cast<std::int32_t>(4 * even));
    return f;
}

// The interpolated values of the next four frames from position p, which is
// moved past them, with their fractions from `f`, which is moved on too. The
// four positions follow from the first: each frame clears the lowest fraction
// bit, then adds the step.
__attribute__((target("avx2"))) inline __m256d
fourValues(const std::int16_t* data, std::uint64_t& p, std::uint64_t delta, FourFractions& f) {
    const std::uint64_t even = delta & ~std::uint64_t{1};
    const std::uint64_t q0 = p;
    const std::uint64_t q1 = (p & ~std::uint64_t{1}) + delta;
    const std::uint64_t q2 = q1 + even, q3 = q2 + even;
    p = q3 + even;
    const __m128i frac = _mm_srli_epi32(f.current, 1);
    f.line = _mm_add_epi32(f.line, f.step);
    f.current = f.line;
    // Frames i and i + 1 of each position in one 32-bit load.
    const __m128i pairs = _mm_set_epi32(loadPair(data, q3), loadPair(data, q2), loadPair(data, q1),
                                        loadPair(data, q0));
    const __m256d s0 = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m256d s1 = _mm256_cvtepi32_pd(_mm_srai_epi32(pairs, 16));
    const __m256d t = _mm256_mul_pd(_mm256_cvtepi32_pd(frac), _mm256_set1_pd(kFracScale));
    return _mm256_add_pd(s0, _mm256_mul_pd(t, _mm256_sub_pd(s1, s0)));
}

// The steady loop four frames at a time, for processors with AVX2. The four
// positions follow from the first (each frame clears the lowest fraction bit,
// then adds the step), and every value is formed with the same double
// operations as the scalar loop, so the results are identical.
__attribute__((target("avx2"))) std::uint64_t
mixSteadyAvx2(const std::int16_t* data, const Span& s, std::int32_t n, float gainL, float gainR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    const __m256d gains = _mm256_set_pd(gainR, gainL, gainR, gainL);
    FourFractions fractions = startFractions(p, s.delta);
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d value = fourValues(data, p, s.delta, fractions);
        const __m256d v01 = _mm256_permute4x64_pd(value, 0x50); // v0 v0 v1 v1
        const __m256d v23 = _mm256_permute4x64_pd(value, 0xfa); // v2 v2 v3 v3
        const __m256d o01 = _mm256_cvtps_pd(_mm_loadu_ps(out));
        const __m256d o23 = _mm256_cvtps_pd(_mm_loadu_ps(out + 4));
        _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_add_pd(o01, _mm256_mul_pd(v01, gains))));
        _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(_mm256_add_pd(o23, _mm256_mul_pd(v23, gains))));
        out += 8;
    }
    // The last frames one at a time, without a call: chunks between loop
    // boundaries are short in songs with small looped waveforms.
    const __m128d pair = _mm_set_pd(gainR, gainL);
    for (; k < n; ++k) {
        addFrame(out, interpolate(data, p), pair);
        p = advance(p, s.delta);
        out += 2;
    }
    return p;
}

// The ramp loop four frames at a time; the gains still grow one frame after
// the other in single precision, exactly as in the scalar loop. They stay in a
// register: the gain references could alias the output, so growing them in
// place would send every step through memory.
__attribute__((target("avx2"))) std::uint64_t mixRampAvx2(const std::int16_t* data, const Span& s,
                                                          std::int32_t n, float& gainL,
                                                          float& gainR, float stepL, float stepR) {
    std::uint64_t p = s.position;
    float* out = s.out;
    __m128 g = _mm_set_ps(0.0f, 0.0f, gainR, gainL); // left, right
    const __m128 step = _mm_set_ps(0.0f, 0.0f, stepR, stepL);
    FourFractions fractions = startFractions(p, s.delta);
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 g0 = g;
        const __m128 g1 = _mm_add_ps(g0, step);
        const __m128 g2 = _mm_add_ps(g1, step);
        const __m128 g3 = _mm_add_ps(g2, step);
        g = _mm_add_ps(g3, step);
        const __m256d value = fourValues(data, p, s.delta, fractions);
        const __m256d v01 = _mm256_permute4x64_pd(value, 0x50);
        const __m256d v23 = _mm256_permute4x64_pd(value, 0xfa);
        const __m256d g01 = _mm256_cvtps_pd(_mm_movelh_ps(g0, g1));
        const __m256d g23 = _mm256_cvtps_pd(_mm_movelh_ps(g2, g3));
        const __m256d o01 = _mm256_cvtps_pd(_mm_loadu_ps(out));
        const __m256d o23 = _mm256_cvtps_pd(_mm_loadu_ps(out + 4));
        _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_add_pd(o01, _mm256_mul_pd(v01, g01))));
        _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(_mm256_add_pd(o23, _mm256_mul_pd(v23, g23))));
        out += 8;
    }
    alignas(16) float left[4];
    _mm_store_ps(left, g);
    gainL = left[0];
    gainR = left[1];
    if (k < n)
        p = mixRampSse2(data, Span{out, nullptr, nullptr, p, s.delta}, n - k, gainL, gainR, stepL,
                        stepR);
    return p;
}

#endif

#if defined(TARVO_MIX_SIMD128)
// WebAssembly SIMD: double-precision pairs, so two frames go through each operation,
// with the same double operations as the scalar loop and the same roundings to float.
// The loops add into two planes of doubles, left and right, that mixVoicesInStretches
// fills from the destination and writes back: a vector holds one side of two frames,
// and a frame's value meets its gain in the same lane. The engines turn lane moves and
// conversions (int or float to double and back) into instructions that compete for
// fewer ports on x86 than plain integer and double arithmetic.

// The low halves (fractions) of the positions of the next frames, their lowest bits
// cleared (the interpolation drops them): each frame clears that bit and adds the
// step, so the fractions grow by the even step alone and form a straight line (mod
// 2^32) from the first one on. Each is the low half of a 64-bit lane whose high half
// holds the exponent of 2^20: read as a double, the lane is 2^20 + fraction x 2^-32
// exactly, and a 32-bit add moves the fraction on with its carry dropped.
struct FractionLine {
    v128_t next; // the next two frames
    v128_t step; // two even steps
};

constexpr double kFractionBase = 1048576.0;                      // 2^20
constexpr std::uint64_t kFractionBaseBits = 0x4130000000000000u; // its bits

inline FractionLine startFractionLine(std::uint64_t p, std::uint64_t delta) {
    const std::uint32_t even = static_cast<std::uint32_t>(delta) & ~1u;
    const std::uint32_t first = static_cast<std::uint32_t>(p) & ~1u;
    return {wasm_u64x2_make(kFractionBaseBits | first, kFractionBaseBits | (first + even)),
            wasm_u64x2_splat(2 * even)};
}

// Frames i and i + 1 of positions a and b (i their whole parts) in the low halves of
// the two 64-bit lanes, the high halves zero.
inline v128_t loadTwoPairs(const std::int16_t* data, std::uint64_t a, std::uint64_t b) {
    const auto at = [data](std::uint64_t q) {
        return data + static_cast<std::int32_t>(static_cast<std::uint32_t>(q >> 32));
    };
    return wasm_v128_load32_lane(at(b), wasm_v128_load32_zero(at(a)), 2);
}

// The doubles of the signed 32-bit values in the low halves of the 64-bit lanes (high
// halves zero), exactly: flipping the sign bit and setting the exponent of 2^52 makes
// the double 2^52 + 2^31 + value, and the bias comes off in one exact subtraction.
// Integer operations and a subtraction, where a conversion takes a shuffle too.
inline v128_t doublesOfLowHalves(v128_t v) {
    // The bits of that bias are those of the double 2^52 + 2^31. Hidden behind an empty
    // asm, they stay one value: seen as a constant, the subtraction would become the
    // addition of the negated double, a second constant for the loops to keep.
    v128_t bias = wasm_u64x2_splat(0x4330000080000000u);
    __asm__("" : "+r"(bias));
    return wasm_f64x2_sub(wasm_v128_xor(v, bias), bias);
}

// The interpolated values of two frames from their sample pairs and fractions.
inline v128_t twoValues(v128_t pairs, v128_t fractions) {
    // Each as one sum of the pair's two products: frame i, and frame i + 1 less frame
    // i (exact in 32 bits and again as a double: the same value as the difference of
    // the two frames' doubles, for one conversion less).
    const v128_t low = wasm_i32x4_dot_i16x8(pairs, wasm_i16x8_make(1, 0, 1, 0, 1, 0, 1, 0));
    const v128_t diff = wasm_i32x4_dot_i16x8(pairs, wasm_i16x8_make(-1, 1, -1, 1, -1, 1, -1, 1));
    // The fraction's upper 31 bits x 2^-31, with 2^20 taken off its lane (exact).
    const v128_t t = wasm_f64x2_sub(fractions, wasm_f64x2_splat(kFractionBase));
    return wasm_f64x2_add(doublesOfLowHalves(low), wasm_f64x2_mul(t, doublesOfLowHalves(diff)));
}

// The first position of a run with its lowest fraction bit, which no read uses, set as
// the step's: from there on, every frame's position is the last one plus the even step.
inline std::uint64_t onTheLine(std::uint64_t p, std::uint64_t delta) {
    return (p & ~std::uint64_t{1}) | (delta & 1);
}

// The interpolated values of the next four frames from position p (on the line), which
// is moved past them, with their fractions from `f`, which is moved on too: frames 0
// and 1 in the first pair, 2 and 3 in the second.
struct FourValues {
    v128_t first, second;
};

inline FourValues fourValues(const std::int16_t* data, std::uint64_t& p, std::uint64_t delta,
                             FractionLine& f) {
    const std::uint64_t even = delta & ~std::uint64_t{1};
    const std::uint64_t q1 = p + even, q2 = q1 + even, q3 = q2 + even;
    const v128_t second = wasm_i32x4_add(f.next, f.step);
    const FourValues v{twoValues(loadTwoPairs(data, p, q1), f.next),
                       twoValues(loadTwoPairs(data, q2, q3), second)};
    p = q3 + even;
    f.next = wasm_i32x4_add(second, f.step);
    return v;
}

// Two doubles rounded to float precision (to nearest, ties to even), kept as doubles:
// Veltkamp's split at 24 bits, three double operations where a conversion to float
// and back takes two that run on fewer of the processor's ports. The same values as
// the conversions for the sums the mixer forms: zeros keep their sign, the sums stay
// far below float's largest value, and below its smallest normal one only sums that
// are floats already (every product lies on float's finest grid), which it leaves.
inline v128_t roundedToFloat(v128_t x) {
    const v128_t scaled = wasm_f64x2_mul(x, wasm_f64x2_splat(536870913.0)); // 2^29 + 1
    return wasm_f64x2_sub(scaled, wasm_f64x2_sub(scaled, x));
}

// The next two frames of the planes += the value of each frame x its gains, formed in
// double and rounded to float, as the interleaved loops store them. In the planes a
// frame's value and gain meet in the same lane, so no value is spread over two lanes.
inline void addTwoFrames(double* left, double* right, v128_t values, v128_t gainsLeft,
                         v128_t gainsRight) {
    wasm_v128_store(left, roundedToFloat(wasm_f64x2_add(wasm_v128_load(left),
                                                        wasm_f64x2_mul(values, gainsLeft))));
    wasm_v128_store(right, roundedToFloat(wasm_f64x2_add(wasm_v128_load(right),
                                                         wasm_f64x2_mul(values, gainsRight))));
}

// One frame of the planes += value x gains, one at a time.
inline void addFrame(double* left, double* right, double value, double gainLeft, double gainRight) {
    *left = static_cast<float>(*left + value * gainLeft);
    *right = static_cast<float>(*right + value * gainRight);
}

std::uint64_t mixSteadySimd128(const std::int16_t* data, const Span& s, std::int32_t n, float gainL,
                               float gainR) {
    // The span's fields in locals: the stores to the output could alias them, which
    // would read them back from memory on every step.
    std::uint64_t p = s.position;
    const std::uint64_t delta = s.delta;
    double* left = s.left;
    double* right = s.right;
    const v128_t gainsLeft = wasm_f64x2_splat(gainL);
    const v128_t gainsRight = wasm_f64x2_splat(gainR);
    if (n <= 0) return p;
    FractionLine fractions = startFractionLine(p, delta);
    p = onTheLine(p, delta);
    const auto addFour = [&] {
        const FourValues v = fourValues(data, p, delta, fractions);
        addTwoFrames(left, right, v.first, gainsLeft, gainsRight);
        addTwoFrames(left + 2, right + 2, v.second, gainsLeft, gainsRight);
        left += 4;
        right += 4;
    };
    std::int32_t k = 0;
    // Eight frames a turn while they last: the loop's own work (its count, the engine's
    // stack check, the values it keeps in memory) is spread over twice the frames.
    for (; k + 8 <= n; k += 8) {
        addFour();
        addFour();
    }
    for (; k + 4 <= n; k += 4) addFour();
    for (; k < n; ++k) {
        addFrame(left++, right++, interpolate(data, p), gainL, gainR);
        p = advance(p, delta);
    }
    return p;
}

std::uint64_t mixRampSimd128(const std::int16_t* data, const Span& s, std::int32_t n, float& gainL,
                             float& gainR, float stepL, float stepR) {
    // The span's fields in locals: the stores to the output could alias them, which
    // would read them back from memory on every step.
    std::uint64_t p = s.position;
    const std::uint64_t delta = s.delta;
    double* left = s.left;
    double* right = s.right;
    if (n <= 0) return p;
    // The gains grow one frame after the other in single precision: the left ones of
    // two frames in one half of a float vector, the right ones in the other. Each lane
    // takes the step once a frame, so two steps move both frames on by two.
    const float nextL = gainL + stepL, nextR = gainR + stepR;
    v128_t g = wasm_f32x4_make(gainL, nextL, gainR, nextR);
    const v128_t step = wasm_f32x4_make(stepL, stepL, stepR, stepR);
    const auto addTwo = [&](v128_t values) {
        addTwoFrames(left, right, values, wasm_f64x2_promote_low_f32x4(g),
                     wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(g, g, 2, 3, 2, 3)));
        g = wasm_f32x4_add(wasm_f32x4_add(g, step), step);
        left += 2;
        right += 2;
    };
    FractionLine fractions = startFractionLine(p, delta);
    p = onTheLine(p, delta);
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const FourValues v = fourValues(data, p, delta, fractions);
        addTwo(v.first);
        addTwo(v.second);
    }
    gainL = wasm_f32x4_extract_lane(g, 0);
    gainR = wasm_f32x4_extract_lane(g, 2);
    for (; k < n; ++k) {
        addFrame(left++, right++, interpolate(data, p), gainL, gainR);
        p = advance(p, delta);
        gainL += stepL;
        gainR += stepR;
    }
    return p;
}

// The planes from `frameCount` interleaved frames, and back. The values round-trip
// exactly: a float's double holds it whole. Between calls the planes hold zeros (the
// way back clears what it reads), so a cleared destination, the usual one, is only
// looked at.
void toPlanes(const float* interleaved, double* left, double* right, std::int32_t frameCount) {
    std::int32_t k = 0;
    v128_t bits = wasm_i32x4_splat(0);
    for (; k + 2 <= frameCount; k += 2) {
        bits = wasm_v128_or(bits, wasm_v128_load(interleaved + 2 * k));
    }
    if (k < frameCount) bits = wasm_v128_or(bits, wasm_v128_load64_zero(interleaved + 2 * k));
    if (!wasm_v128_any_true(bits)) return;
    for (k = 0; k + 2 <= frameCount; k += 2) {
        const v128_t frames = wasm_v128_load(interleaved + 2 * k); // l0 r0 l1 r1
        wasm_v128_store(
            left + k, wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(frames, frames, 0, 2, 0, 2)));
        wasm_v128_store(right + k, wasm_f64x2_promote_low_f32x4(
                                       wasm_i32x4_shuffle(frames, frames, 1, 3, 1, 3)));
    }
    for (; k < frameCount; ++k) {
        left[k] = interleaved[2 * k];
        right[k] = interleaved[2 * k + 1];
    }
}

void fromPlanes(float* interleaved, double* left, double* right, std::int32_t frameCount) {
    const v128_t zero = wasm_f64x2_splat(0.0);
    std::int32_t k = 0;
    for (; k + 2 <= frameCount; k += 2) {
        const v128_t l = wasm_f32x4_demote_f64x2_zero(wasm_v128_load(left + k));
        const v128_t r = wasm_f32x4_demote_f64x2_zero(wasm_v128_load(right + k));
        wasm_v128_store(interleaved + 2 * k, wasm_i32x4_shuffle(l, r, 0, 4, 1, 5));
        wasm_v128_store(left + k, zero);
        wasm_v128_store(right + k, zero);
    }
    for (; k < frameCount; ++k) {
        interleaved[2 * k] = static_cast<float>(left[k]);
        interleaved[2 * k + 1] = static_cast<float>(right[k]);
        left[k] = right[k] = 0.0;
    }
}
#endif

bool hasAvx2() {
#if defined(TARVO_MIX_AVX2)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

using SteadyLoop = std::uint64_t (*)(const std::int16_t*, const Span&, std::int32_t, float, float);
using RampLoop = std::uint64_t (*)(const std::int16_t*, const Span&, std::int32_t, float&, float&,
                                   float, float);

// The loops of one mix path.
struct MixLoops {
    SteadyLoop steady;
    RampLoop ramp;
    bool planar; // mixes into planes of doubles rather than interleaved floats
};

MixLoops loopsFor(MixPath path) {
    if (!mixPathAvailable(path)) path = MixPath::Automatic;
    if (path == MixPath::Automatic) path = fastestMixPath();
    switch (path) {
#if defined(TARVO_MIX_AVX2)
    case MixPath::Avx2:
        return {mixSteadyAvx2, mixRampAvx2, false};
#endif
#if defined(TARVO_MIX_SSE2)
    case MixPath::Sse2:
        return {mixSteadySse2, mixRampSse2, false};
#endif
#if defined(TARVO_MIX_SIMD128)
    case MixPath::Simd128:
        return {mixSteadySimd128, mixRampSimd128, true};
#endif
    default:
        return {mixSteadyScalar, mixRampScalar, false};
    }
}

// The distance from p to the next loop or sample end, as a 32.32 value (a
// position past the end gives a distance above 2^63).
std::uint64_t boundaryDistance(const Voice& v, std::uint64_t p) {
    const XmSample& smp = *v.sample;
    const std::int64_t loopEnd = static_cast<std::int64_t>(smp.loopStart) + smp.loopLength;
    if (v.direction == VoiceDirection::Backward) {
        return p - (static_cast<std::uint64_t>(smp.loopStart) << 32);
    }
    const std::int32_t whole = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
    const std::int64_t boundary = whole > loopEnd ? smp.length : loopEnd;
    return (static_cast<std::uint64_t>(boundary) << 32) - p;
}

// The step with 24 fractional bits (mod 2^32) that the boundary count divides
// by; a voice without a step counts with the step of 256 Hz.
std::uint32_t boundaryStep(const Voice& v) {
    std::uint32_t stepFrac = v.stepFrac;
    if (v.stepInt == 0 && v.stepFrac == 0) stepFrac = kIdleStepFrac;
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(v.stepInt) << 24) +
           (stepFrac >> 8);
}

// Frames until the next loop or sample end when that is within `limit` frames,
// else -1.
std::int64_t framesToBoundary(const Voice& v, std::uint64_t p, std::int64_t limit) {
    const std::uint64_t distance = boundaryDistance(v, p);
    if ((distance >> 32) >= (1u << 24)) return -1;
    const std::uint64_t d = distance >> 8;
    const std::uint32_t s = boundaryStep(v);
    if (s == 0) return -1; // a step of 2^8 frames or more wraps to 0; the read guard bounds it
    // ceil(d / s) <= limit exactly when d <= limit * s: the division is only
    // needed when the boundary falls inside the chunk.
    if (d > static_cast<std::uint64_t>(limit) * s) return -1;
    return static_cast<std::int64_t>(quotient(d + s - 1, s));
}

// How far a steady voice whose boundary lies beyond the `callLeft` frames of
// this stretch can be mixed without counting again: whole stretches on, as long
// as the count at each of their starts is sure to find the boundary beyond
// that stretch too. The count is a truncated estimate, and an estimate made
// earlier can land one frame off the one made at a stretch start, so only
// stretches that are clear of the boundary by a margin are taken; the stretch
// where it falls is counted at its own start, exactly as one call per stretch
// does. At a stretch of L frames the count finds no boundary when the distance
// is at least 256 x (L x S + 1) (S the 24-bit step); each frame takes at most
// step + 1 off the distance (the step, and a cleared fraction bit).
std::int64_t framesClearOfBoundary(const Voice& v, std::uint64_t p, std::uint64_t step,
                                   std::int64_t callLeft, std::int64_t stretch,
                                   std::int64_t remaining) {
    if (remaining <= callLeft) return callLeft;
    const std::uint32_t s = boundaryStep(v);
    if (s == 0) return remaining; // never counted to a boundary
    const std::uint64_t stretchSpan = static_cast<std::uint64_t>(stretch) * s + 1;
    if (stretchSpan >> 55) return callLeft;
    const std::uint64_t margin = stretchSpan << 8;
    const std::uint64_t distance = boundaryDistance(v, p);
    if (distance < margin) return callLeft;
    // The last frame offset at which a stretch may still start unchecked.
    const std::uint64_t perFrame = step == ~std::uint64_t{0} ? step : step + 1;
    // A last start at or past remaining - 1 takes the chunk to the end: the
    // stretch holding it reaches the end. Checked by multiplication when the
    // product fits (both factors below 2^32), without the divisions.
    const std::uint64_t clear = distance - margin;
    if ((perFrame >> 32) == 0 && clear >= static_cast<std::uint64_t>(remaining - 1) * perFrame) {
        return remaining;
    }
    const std::uint64_t lastStart = quotient(clear, perFrame);
    if (lastStart < static_cast<std::uint64_t>(callLeft)) return callLeft;
    const std::uint64_t more = quotient(lastStart - static_cast<std::uint64_t>(callLeft),
                                        static_cast<std::uint64_t>(stretch)) +
                               1;
    const std::uint64_t frames =
        static_cast<std::uint64_t>(callLeft) +
        std::min<std::uint64_t>(more, static_cast<std::uint64_t>(remaining)) *
            static_cast<std::uint64_t>(stretch);
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(remaining)));
}

// Frames that can be read from position p without leaving the sample buffer,
// or `wanted` when all of those can.
std::int64_t framesInsideBuffer(const Voice& v, std::uint64_t p, std::uint64_t step,
                                std::int64_t wanted) {
    const std::int64_t pos = static_cast<std::int64_t>(p);
    const std::int64_t maxPos = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(v.sample->length) + kGuardFrames) << 32 | 0xffffffffu);
    if (pos < 0 || pos > maxPos) return 0;
    if (step == 0 || wanted <= 1) return wanted;
    const std::uint64_t room = v.direction == VoiceDirection::Backward
                                   ? static_cast<std::uint64_t>(pos)
                                   : static_cast<std::uint64_t>(maxPos - pos);
    // The common case by multiplication: the last frame read is still inside.
    if ((step >> 40) == 0 && wanted < (1 << 20) &&
        static_cast<std::uint64_t>(wanted - 1) * step <= room) {
        return wanted;
    }
    return std::min<std::int64_t>(static_cast<std::int64_t>(quotient(room, step)) + 1, wanted);
}

// Brings a ping-pong position that a damaged state left outside the loop back
// into it.
void foldIntoLoop(std::int64_t& u, VoiceDirection& direction, std::int64_t loopLen) {
    const std::int64_t period = 2 * loopLen;
    u %= period;
    if (u < 0) u += period;
    if (u >= loopLen) {
        u = period - u - 1;
        direction = VoiceDirection::Backward;
    } else {
        direction = VoiceDirection::Forward;
    }
}

// Subtracts the loop length once, and again while the position is at or past
// the loop end (unsigned, so a position that went below 0 comes back into the
// loop too); the fraction stays. A chunk whose truncated count ended it a few
// 2^-32 short of the loop end leaves the position just below the loop start,
// one loop early, which is still inside the data.
void loopForward(Voice& v, std::uint64_t& p) {
    const XmSample& smp = *v.sample;
    const std::uint32_t end = smp.loopStart + smp.loopLength;
    const std::uint32_t whole = static_cast<std::uint32_t>(p >> 32);
    // A chunk can stop a few 2^-32 short of the loop end (its frame count comes from
    // a truncated step). One loop length back then lies just below the loop start; for
    // a loop from frame 0 that is before the data, and the unsigned reduction below
    // would land anywhere in the loop. The position is inside the loop: it stays.
    if (whole < smp.loopLength) return;
    std::uint32_t pi = whole - smp.loopLength;
    if (pi >= end) pi -= ((pi - end) / smp.loopLength + 1) * smp.loopLength;
    p = static_cast<std::uint64_t>(pi) << 32 | static_cast<std::uint32_t>(p);
}

void loopPingPong(Voice& v, std::uint64_t& p) {
    const XmSample& smp = *v.sample;
    const std::int64_t len = static_cast<std::int64_t>(smp.loopLength) << 32;
    const std::int64_t start = static_cast<std::int64_t>(smp.loopStart) << 32;
    std::int64_t u = static_cast<std::int64_t>(p) - start;
    // Two reflections (end, then start) move the position back by twice the
    // loop, so the alternation reduces to a remainder.
    if (v.direction != VoiceDirection::Backward) {
        u = 2 * len - u - 1;
        v.direction = VoiceDirection::Backward;
        if (u < 0) {
            u = -u - 1;
            v.direction = VoiceDirection::Forward;
        }
    } else {
        u = -u - 1;
        v.direction = VoiceDirection::Forward;
    }
    if (u >= len) {
        const std::int64_t k = u / (2 * len);
        u -= k * 2 * len;
        if (u >= len) {
            u = 2 * len - u - 1;
            v.direction = VoiceDirection::Backward;
        } else {
            v.direction = VoiceDirection::Forward;
        }
    }
    if (u < -1) foldIntoLoop(u, v.direction, len);
    std::int64_t pos = start + u;
    // A reflection about a loop start of 0 leaves the position a fraction below
    // the data; the next read would take the frame before it.
    if (pos < 0) pos = 0;
    p = static_cast<std::uint64_t>(pos);
}

// Sets up or continues the volume ramp; returns whether one runs in this chunk.
bool prepareRamp(Voice& v) {
    if (v.rampFramesLeft != 0 && v.volumeLeft == v.rampTargetLeft &&
        v.volumeRight == v.rampTargetRight) {
        return true;
    }
    v.rampTargetLeft = v.volumeLeft;
    v.rampTargetRight = v.volumeRight;
    const std::int32_t dL = v.volumeLeft - static_cast<std::int32_t>(v.levelLeft / 256);
    const std::int32_t dR = v.volumeRight - static_cast<std::int32_t>(v.levelRight / 256);
    if (v.rampFrames == 0) {
        v.rampStepLeft = dL != 0 ? static_cast<float>(dL) * kInv255 * kInv128 : 0.0f;
        v.rampStepRight = dR != 0 ? static_cast<float>(dR) * kInv255 * kInv128 : 0.0f;
    } else {
        const float unit = kInv255 / static_cast<float>(v.rampFrames);
        v.rampStepLeft = static_cast<float>(dL) * unit;
        v.rampStepRight = static_cast<float>(dR) * unit;
    }
    v.rampLength = v.rampFrames != 0 ? v.rampFrames : kRampFrames;
    v.rampFramesLeft = (dL != 0 || dR != 0) ? v.rampLength : 0;
    return v.rampFramesLeft != 0;
}

} // namespace

std::uint32_t levelOfGain(float gain) {
    // Round to nearest, ties to even, as nearbyint in the default mode does:
    // adding and subtracting 1.5 x 2^52 leaves no fraction bits (|x| < 2^51).
    constexpr double kRound = 6755399441055744.0;
    const double level = (static_cast<double>(gain) * 65280.0 + kRound) - kRound;
    return level <= 0.0 ? 0u : static_cast<std::uint32_t>(level);
}

namespace {

// Mixes frameCount frames as if by consecutive calls over stretches of
// `stretch` frames, the first `firstStretch` long. A steady chunk gives the same
// samples whether or not it is cut, so only what depends on the call does:
// a ramp chunk ends at a call's end (its gains are stored as levels there), and
// a voice left for the rest of a call resumes at the next one.
void mixVoice(Voice& v, const MixTarget& target, std::int32_t frameCount, std::int32_t stretch,
              std::int32_t firstStretch, const MixLoops& loops) {
    std::int32_t remaining = frameCount;
    std::int32_t callLeft = std::min(firstStretch, remaining);
    // Only a voice without a step can stand at a boundary twice running; it
    // would never move on, so it is left for this call.
    int emptyChunks = 0;
    while (remaining > 0 && v.sample) {
        if (emptyChunks >= 2) {
            remaining -= callLeft;
            callLeft = std::min(stretch, remaining);
            emptyChunks = 0;
            continue;
        }
        const XmSample& smp = *v.sample;
        std::uint64_t p = packPosition(v);
        if (!smp.data || smp.length == 0) { // nothing to play: ends at once
            v.sample = nullptr;
            v.positionInt = 0;
            v.positionFrac = 0;
            return;
        }
        const std::uint64_t step =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.stepInt)) << 32 | v.stepFrac;

        // Chunk up to the boundary, and never past the buffer. The
        // boundary is counted as a call per stretch counts it, from the
        // position where this stretch's chunk starts; a boundary beyond
        // the stretch lets the chunk run on through the stretches clear
        // of it.
        std::int64_t n = callLeft;
        bool reaches = false;
        const std::int64_t toBoundary = framesToBoundary(v, p, n);
        if (toBoundary >= 0) {
            n = toBoundary;
            reaches = true;
        } else {
            // Past the stretches that are sure to be clear, each later one is
            // counted from its own start until the boundary falls inside one:
            // the chunk runs on to it, so a short loop costs one chunk a pass.
            n = framesClearOfBoundary(v, p, step, callLeft, stretch, remaining);
            const std::uint64_t delta = v.direction == VoiceDirection::Backward ? ~step + 1 : step;
            while (n < remaining) {
                const std::int64_t left = std::min<std::int64_t>(stretch, remaining - n);
                const std::int64_t found =
                    framesToBoundary(v, advanceBy(p, delta, static_cast<std::int32_t>(n)), left);
                if (found >= 0) {
                    n += found;
                    reaches = true;
                    break;
                }
                n += left;
            }
        }
        // Counted once for the longest chunk: a shorter one is inside as far as it goes.
        std::int64_t inside = framesInsideBuffer(v, p, step, n + 1);
        if (n > callLeft && inside <= n) { // the guard must cut where a call per stretch would
            n = callLeft;
            reaches = false;
            inside = std::min(inside, n + 1);
        }
        if (inside <= n) { // the frame after the chunk would leave the buffer
            n = inside;
            reaches = true;
        }
        const std::int64_t chunk = n;

        // Volume ramp.
        const bool ramp = prepareRamp(v);
        if (ramp) n = std::min<std::int64_t>({n, v.rampFramesLeft, callLeft});

        // Mix.
        const Span span = spanAt(target, frameCount - remaining, p,
                                 v.direction == VoiceDirection::Backward ? ~step + 1 : step);
        const std::int32_t frames = static_cast<std::int32_t>(n);
        if (ramp) {
            float gainL = gainOfLevel(v.levelLeft);
            float gainR = gainOfLevel(v.levelRight);
            p = loops.ramp(smp.data, span, frames, gainL, gainR, v.rampStepLeft, v.rampStepRight);
            // Ramp bookkeeping.
            if (frames > 0) {
                v.levelLeft = levelOfGain(gainL);
                v.levelRight = levelOfGain(gainR);
            }
            v.rampFramesLeft -= frames;
            if (v.rampFramesLeft == 0) {
                v.rampStepLeft = 0.0f;
                v.rampStepRight = 0.0f;
                v.levelLeft = static_cast<std::uint32_t>(v.volumeLeft) * 256;
                v.levelRight = static_cast<std::uint32_t>(v.volumeRight) * 256;
            }
            if (n < chunk) reaches = false;
        } else if (v.volumeLeft == 0 && v.volumeRight == 0) {
            // A voice faded out by its twin's note keeps moving at gain 0: it
            // adds nothing, so only its position is carried forward.
            p = advanceBy(p, span.delta, frames);
        } else {
            p = loops.steady(smp.data, span, frames, gainOfVolume(v.volumeLeft),
                             gainOfVolume(v.volumeRight));
        }
        remaining -= frames;
        if (frames < callLeft) {
            callLeft -= frames;
        } else { // on into a later stretch: what is left of the one the chunk ends in
            const std::int32_t past = frames - callLeft;
            const std::int32_t into = past < stretch ? past : past % stretch;
            callLeft = std::min(stretch - into, remaining);
        }
        emptyChunks = frames == 0 ? emptyChunks + 1 : 0;

        // Loop or stop at the boundary.
        if (reaches) {
            if (smp.loopType == kXmLoopForward) {
                loopForward(v, p);
            } else if (smp.loopType == kXmLoopPingPong) {
                loopPingPong(v, p);
            } else {
                v.sample = nullptr;
                p = 0;
            }
        }
        unpackPosition(v, p);
    }
}

} // namespace

void clearVoices(Voice* table) {
    for (int i = 0; i < kVoiceCount; ++i) {
        table[i] = Voice{};
        table[i].index = i;
        table[i].stepInt = 1;
    }
}

bool mixPathAvailable(MixPath path) {
    switch (path) {
    case MixPath::Automatic:
    case MixPath::Scalar:
        return true;
    case MixPath::Sse2:
#if defined(TARVO_MIX_SSE2)
        return true;
#else
        return false;
#endif
    case MixPath::Avx2:
        return hasAvx2();
    case MixPath::Simd128:
#if defined(TARVO_MIX_SIMD128)
        return true;
#else
        return false;
#endif
    }
    return false;
}

MixPath fastestMixPath() {
    if (hasAvx2()) return MixPath::Avx2;
    if (mixPathAvailable(MixPath::Sse2)) return MixPath::Sse2;
    if (mixPathAvailable(MixPath::Simd128)) return MixPath::Simd128;
    return MixPath::Scalar;
}

float gainOfVolume(std::int32_t volume) {
    return static_cast<float>(volume) * kInv255;
}

float gainOfLevel(std::uint32_t level) {
    return static_cast<float>(level) * (1.0f / 256.0f) * kInv255;
}

void mixVoices(Voice* table, float* destination, std::int32_t frameCount, MixPath path,
               double* planes) {
    mixVoicesInStretches(table, destination, frameCount, frameCount, frameCount, path, planes);
}

bool mixPathUsesPlanes(MixPath path) {
    return loopsFor(path).planar;
}

void mixVoicesInStretches(Voice* table, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch, MixPath path,
                          double* planes) {
    if (frameCount <= 0 || !destination || !table) return;
    const std::uint64_t playing = playingVoices(table);
    if (playing == 0) return;
    // A path that mixes into planes needs the caller's; the scalar loops give the same.
    const MixLoops loops = loopsFor(!planes && mixPathUsesPlanes(path) ? MixPath::Scalar : path);
    if (stretch <= 0) stretch = frameCount;
    if (firstStretch <= 0) firstStretch = stretch;
    MixTarget target{destination, nullptr, nullptr};
#if defined(TARVO_MIX_SIMD128)
    if (loops.planar) {
        target = {nullptr, planes, planes + frameCount};
        toPlanes(destination, target.left, target.right, frameCount);
    }
#endif
    for (std::uint64_t rest = playing; rest != 0; rest &= rest - 1) {
        mixVoice(table[std::countr_zero(rest)], target, frameCount, stretch, firstStretch, loops);
    }
#if defined(TARVO_MIX_SIMD128)
    if (loops.planar) fromPlanes(destination, target.left, target.right, frameCount);
#endif
}

std::uint64_t playingVoices(const Voice* table) {
    std::uint64_t playing = 0;
    for (int i = 0; i < kVoiceCount; ++i) {
        playing |= static_cast<std::uint64_t>(table[i].sample != nullptr) << i;
    }
    return playing;
}

namespace {

// One value rounded to nearest, ties to even, and clipped. Clipping first gives
// the same result, since the limits are integers; then adding and subtracting
// 1.5 x 2^23 rounds.
std::int16_t pcm16Of(float value) {
    constexpr float kRound = 12582912.0f;
    const float shifted = std::clamp(value, -32768.0f, 32767.0f) + kRound;
    return static_cast<std::int16_t>(shifted - kRound);
}

} // namespace

void convertToPcm16(std::int16_t* destination, const float* source, std::int32_t frameCount) {
    if (frameCount <= 0 || !destination || !source) return;
    const std::int32_t count = 2 * frameCount;
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Clip, convert in the default rounding mode (nearest, ties to even) and
    // pack four frames at a time.
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), lo), hi);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
    }
#elif defined(TARVO_MIX_SIMD128)
    // Clipped, then rounded as pcm16Of rounds: 1.5 x 2^23 added, the integer read off
    // the sum's bits (a float to integer conversion is several instructions here).
    const v128_t lo = wasm_f32x4_splat(-32768.0f), hi = wasm_f32x4_splat(32767.0f);
    const v128_t round = wasm_f32x4_splat(12582912.0f);
    const auto rounded = [&](const float* at) {
        const v128_t clipped = wasm_f32x4_pmin(hi, wasm_f32x4_pmax(lo, wasm_v128_load(at)));
        return wasm_i32x4_sub(wasm_f32x4_add(clipped, round), round);
    };
    for (; i + 8 <= count; i += 8) {
        wasm_v128_store(destination + i,
                        wasm_i16x8_narrow_i32x4(rounded(source + i), rounded(source + i + 4)));
    }
#endif
    for (; i < count; ++i) destination[i] = pcm16Of(source[i]);
}

void convertPlanarToPcm16(std::int16_t* destination, const float* left, const float* right,
                          std::int32_t frameCount) {
    if (frameCount <= 0 || !destination || !left || !right) return;
    std::int32_t k = 0;
#if defined(__SSE2__)
    // Four frames at a time: both sides clipped and rounded, then interleaved.
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; k + 4 <= frameCount; k += 4) {
        const __m128i l = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(left + k), lo), hi));
        const __m128i r = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(right + k), lo), hi));
        const __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * k), packed);
    }
#endif
    for (; k < frameCount; ++k) {
        destination[2 * k] = pcm16Of(left[k]);
        destination[2 * k + 1] = pcm16Of(right[k]);
    }
}

} // namespace tarvo::music
