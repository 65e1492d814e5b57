// The per-channel steps between a plate's values and the 8-bit image the
// module sees, in the working encoding (display-encoded, unassociated, 1.0 is
// full). They are pure and small so the frame loops stay readable and the
// tests can check each rounding rule on its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vozezuva::cli::plates {

// Each step is written once for a float and for the eight-lane vectors of
// plate_lanes.h (F is either), as selects, so that the vector loops give the
// plain loop's bits. They are always inlined: the lane loops that use them are
// compiled for AVX2, and a 32-byte vector must not cross into a function that
// is not.

// `value` broadcast to F.
template <class F>
[[gnu::always_inline]] inline F splat(float value) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return value;
    } else {
        return F{} + value;
    }
}

// value * 255 + 0.5 for the value clamped to [0, 1] (NaN as 0): the byte the
// host hands the module is its integer part.
template <class F>
[[gnu::always_inline]] inline F quantiseScaled(F value) {
    const F one = splat<F>(1.0f);
    const F zero = splat<F>(0.0f);
    const F clamped = value > zero ? (value < one ? value : one) : zero;
    return clamped * splat<F>(255.0f) + splat<F>(0.5f);
}

// The byte the host hands the module for a working value: clamped to [0, 1] and
// rounded to nearest (a half step rounds up). NaN reads as 0.
inline uint8_t quantise(float value) {
    return static_cast<uint8_t>(static_cast<int>(quantiseScaled(value)));
}

// steps / 255 for a whole number of steps (-255 to 255), with the bits of the
// float division, by a multiply in double instead: the double product is within
// 2^-52 (relative) of steps / 255, and steps / 255 is never that close to a
// point halfway between two floats (it is a multiple of a power of two only
// for 0 and +-255, which are exact), so rounding the product to float gives the
// quotient's own rounding. Eight divisions cost several times eight multiplies.
// The tests check every step count against the division.
template <class F>
[[gnu::always_inline]] inline F stepsOf255(F steps) {
    constexpr double kStep = 1.0 / 255.0;
    if constexpr (sizeof(F) == sizeof(float)) {
        return static_cast<float>(static_cast<double>(steps) * kStep);
    } else {
        using F64 = double __attribute__((vector_size(8 * sizeof(double))));
        return __builtin_convertvector(__builtin_convertvector(steps, F64) * kStep, F);
    }
}

// The working value after the module turned byte `before` into byte `after`
// (here as floats, exact: 0 to 255): the value plus the module's change,
// (after - before) / 255. A channel the module left alone keeps its exact
// value. The change never carries a value past 0 or 1 beyond where it already
// was: quantising moved it by up to half a step, so adding the whole change
// could overshoot by that much (and, for associated alpha, put colour above
// alpha), while excess the plate itself holds (a highlight above 1) is kept.
template <class F>
[[gnu::always_inline]] inline F addChangeOf(F value, F before, F after) {
    const F zero = splat<F>(0.0f);
    const F one = splat<F>(1.0f);
    const F changed = value + stepsOf255(after - before);
    const F low = zero < value ? zero : value;   // std::min(value, 0.0f)
    const F high = value < one ? one : value;    // std::max(value, 1.0f)
    const F held = changed < low ? low : (high < changed ? high : changed);  // std::clamp
    return before == after ? value : held;
}

// The residual the way back's quadratic of byte `after` is evaluated at
// (result_curve.h), for a working value in [0, 1] quantised to `before`:
// r = 255 value - before, the value's distance from its byte in steps (at most
// half a step), carried over to `after` and clamped there as addChangeOf clamps
// such a value to [0, 1], so the distance of clamp(after + r, 0, 255) from
// `after`.
template <class F>
[[gnu::always_inline]] inline F residualAt(F value, F before, F after) {
    const F zero = splat<F>(0.0f);
    const F full = splat<F>(255.0f);
    const F carried = after + (value * full - before);
    const F held = carried < zero ? zero : (full < carried ? full : carried);
    return held - after;
}

inline float addChange(float value, uint8_t before, uint8_t after) {
    return addChangeOf(value, static_cast<float>(before), static_cast<float>(after));
}

// Colour divided by associated alpha; where alpha is 0 (or not a number) the
// colour is left as it is, as OpenImageIO's unpremult does (x / 1 is x, bit for
// bit).
template <class F>
[[gnu::always_inline]] inline F unpremultiplied(F colour, F alpha) {
    const F one = splat<F>(1.0f);
    return colour / (alpha > splat<F>(0.0f) ? alpha : one);
}

}  // namespace vozezuva::cli::plates
