// The pixel random field: the per-pixel random values of the Uniform, Squared and
// Grain noise, drawn without any stored state.
//
// Determinism contract. Every value is a pure function of three things: the
// pixel's position in the layer (its column and row in the image minus the
// image's origin within the layer, as 32-bit wrapping differences), a 32-bit seed
// (a time key, kPixelSeed or the grain dither seed) and, for the time blend, the
// context's four time keys and phase fraction. Each value is one of the 2^15
// numbers q * 2^-14 - 1, in [-1, 1 - 2^-14], exact in f32; the blend weight lies
// in [0, 1]. Nothing else takes part: not the size of the image, the window or
// tile being rendered, the thread, nor the order in which pixels are visited, so
// any subset of pixels may be computed in any order, in parallel, and gives the
// same bytes, and the noise stays attached to the layer when its image moves.
//
// All integer arithmetic is uint32_t and wraps modulo 2^32; shifts are logical,
// except the one signed read of the time offset (signedRead). The steps written
// as templates serve one pixel (uint32_t) and eight lanes of uint32_t
// (lanes::U32, pixel_lanes.h) alike: the vector operators are the same wrapping
// operations lane by lane.
#pragma once

#include <cstdint>
#include <type_traits>

#include "noise_context.h"

// The templates also take eight-lane vectors, passed between inline functions
// only; the ABI note about them on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

// The word types the shared steps take: uint32_t, and lanes::U32 once
// pixel_lanes.h marks it. Any other type, above all a signed one whose overflow
// would be undefined, finds no function.
template <class T>
inline constexpr bool kRandomWord = std::is_same_v<T, uint32_t>;

template <class T>
using RandomWord = std::enable_if_t<kRandomWord<T>, T>;

// --- Generator --------------------------------------------------------------

inline constexpr uint32_t kLcgMultiplier = 1103515245u;
inline constexpr uint32_t kLcgIncrement = 12345u;

// The generator's two numbers as words of type T: the numbers themselves for
// one pixel; pixel_lanes.h gives the lanes theirs.
template <class T>
struct LcgWords {
    static constexpr T multiplier() { return kLcgMultiplier; }
    static constexpr T increment() { return kLcgIncrement; }
};

// One generator step.
template <class T>
constexpr RandomWord<T> lcgStep(T state) {
    return state * LcgWords<T>::multiplier() + LcgWords<T>::increment();
}

// n generator steps at once: lcgStep applied n times to x is
// x * lcgStepsMultiplier(n) + lcgStepsIncrement(n) (mod 2^32), an affine map
// whose increment is where n steps take 0 and whose multiplier is where they
// take 1, less that increment. The eight-pixel groups draw a stream's values
// this way from one state, side by side instead of one after another.
constexpr uint32_t lcgStepsIncrement(int n) {
    uint32_t state = 0;
    for (int i = 0; i < n; ++i) state = lcgStep(state);
    return state;
}

constexpr uint32_t lcgStepsMultiplier(int n) {
    uint32_t state = 1;
    for (int i = 0; i < n; ++i) state = lcgStep(state);
    return state - lcgStepsIncrement(n);
}

static_assert(lcgStepsMultiplier(1) == kLcgMultiplier && lcgStepsIncrement(1) == kLcgIncrement);
static_assert(0xDEADBEEFu * lcgStepsMultiplier(7) + lcgStepsIncrement(7) ==
              lcgStep(lcgStep(lcgStep(lcgStep(lcgStep(lcgStep(lcgStep(0xDEADBEEFu))))))));

// The 15 bits a value is made of: bits 16 to 30 of the state.
template <class T>
constexpr RandomWord<T> logicalRead(T state) {
    return (state >> 16) & 0x7FFFu;
}

// The time offset's read: the state as a signed number divided by 65536,
// truncating toward zero, and the low 15 bits of that quotient's two's-complement
// form. It equals logicalRead below 2^31; above, it is one more (mod 2^15) unless
// the low 16 bits are all zero. Written in unsigned arithmetic, so no signed
// conversion or overflow is involved.
constexpr uint32_t signedRead(uint32_t state) {
    if (state < 0x80000000u) return logicalRead(state);
    const uint32_t magnitude = 0u - state;      // |state as int32|, 2^31 at most
    const uint32_t quotient = magnitude >> 16;  // |quotient|, truncated toward zero
    return (0u - quotient) & 0x7FFFu;           // the negative quotient's low bits
}

static_assert(signedRead(0x00010000u) == 1);
static_assert(signedRead(0x7FFFFFFFu) == 32767);
static_assert(signedRead(0x80000000u) == 0 && logicalRead(0x80000000u) == 0);
static_assert(signedRead(0xFFFFFFFFu) == 0 && logicalRead(0xFFFFFFFFu) == 32767);
static_assert(signedRead(0x80010001u) == 2 && logicalRead(0x80010001u) == 1);

// q * 2^-14 - 1 for a 15-bit q: formed in double from q (exact in f32) and stored
// as f32, which is exact too.
constexpr float noiseFromBits(uint32_t q) {
    return static_cast<float>(static_cast<double>(static_cast<float>(q)) * 0x1p-14 - 1.0);
}

static_assert(noiseFromBits(0) == -1.0f);
static_assert(noiseFromBits(0x4000) == 0.0f);
static_assert(noiseFromBits(0x7FFF) == 1.0f - 0x1p-14f);

// --- Position ---------------------------------------------------------------

// An invertible mix of a column or row index difference into 32 bits: every step
// can be undone, so different differences never share a hash.
template <class T>
constexpr RandomWord<T> coordHash(T v) {
    T h = v * 0x15D289B1u + 0x221BC8B1u;
    h = h ^ (h >> 22);
    h = h * 17u;
    h = h ^ (h >> 9);
    h = h * 1025u;
    h = h ^ (h >> 2);
    h = h * 129u;
    h = h ^ (h >> 12);
    return h;
}

static_assert(coordHash(0u) == 0x3FC3F197u && coordHash(0xFFFFFFFFu) == 0x60EA8426u);

// The hash of an image column or row at the given origin of the image in the
// layer: the difference is taken in 32 bits and wraps.
constexpr uint32_t layerHash(int32_t index, int32_t origin) {
    return coordHash(static_cast<uint32_t>(index) - static_cast<uint32_t>(origin));
}

// --- Streams ----------------------------------------------------------------

// The seed combined with the column hash, one generator step, then the row hash
// (one row hash for all eight lanes of a group).
template <class T>
constexpr RandomWord<T> mixSeed(T seed, T columnHash, uint32_t rowHash) {
    return lcgStep(seed ^ columnHash) ^ rowHash;
}

// One pixel's generator for one seed. A local value of the kernel; it lives for
// one pixel only.
struct PixelStream {
    uint32_t state;
};

// Ready for the first read: the mixed state advanced one step that is not read.
constexpr PixelStream pixelStream(uint32_t seed, uint32_t columnHash, uint32_t rowHash) {
    return PixelStream{lcgStep(mixSeed(seed, columnHash, rowHash))};
}

// Advances the stream one step and reads the new state: a value in [-1, 1).
constexpr float nextNoise(PixelStream &stream) {
    stream.state = lcgStep(stream.state);
    return noiseFromBits(logicalRead(stream.state));
}

// --- Time blend -------------------------------------------------------------

// Where a pixel sits on the time axis relative to the phase, in [-1, 1): drawn
// from kPixelSeed with one step fewer than a stream and the signed read.
constexpr float timeOffset(uint32_t pixelSeed, uint32_t columnHash, uint32_t rowHash) {
    return noiseFromBits(signedRead(lcgStep(mixSeed(pixelSeed, columnHash, rowHash))));
}

// The two time keys a pixel interpolates between and the weight of key B.
struct TimeBlend {
    uint32_t keyA;
    uint32_t keyB;
    float weight;  // [0, 1]
};

// The blend for a pixel at time offset r: the pixel sits at phase position
// k + phaseFraction + r, between two of the whole steps k - 1 .. k + 2. Both ends
// of the middle pair are included, so t = 0 and t = 1 stay on keys 1 and 2.
constexpr TimeBlend blendAtOffset(float offset, const NoiseContext &context) {
    const float t = offset + context.phaseFraction;
    if (t < 0.0f) {
        return TimeBlend{context.timeKeys[0], context.timeKeys[1],
                         static_cast<float>(static_cast<double>(t) + 1.0)};
    }
    if (t > 1.0f) {
        return TimeBlend{context.timeKeys[2], context.timeKeys[3],
                         static_cast<float>(static_cast<double>(t) - 1.0)};
    }
    return TimeBlend{context.timeKeys[1], context.timeKeys[2], t};
}

constexpr TimeBlend timeBlend(uint32_t columnHash, uint32_t rowHash, const NoiseContext &context) {
    return blendAtOffset(timeOffset(context.pixelSeed, columnHash, rowHash), context);
}

// A value vA of key A's stream and the value vB in the same place of key B's,
// blended with the weight t: (vB - vA) * t + vA in double. Callers go on in
// double with the result; it is not rounded on its own.
constexpr double blendKeys(float valueA, float valueB, float weight) {
    return (static_cast<double>(valueB) - static_cast<double>(valueA)) *
               static_cast<double>(weight) +
           static_cast<double>(valueA);
}

}  // namespace vozezuva::render

#pragma GCC diagnostic pop
