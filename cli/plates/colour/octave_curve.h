// One channel of a colour transform as a few numbers per octave of its input,
// so that eight values at a time can be converted without a table lookup.
//
// A float x = 2^e * m (m in [1, 2)) of one of sixteen consecutive octaves e is
// mapped by a polynomial of degree 5 in t = m - 1.5 that belongs to its octave.
// Below those octaves most transforms (the sRGB curve among them) are a straight
// line through 0, and that line is kept as a slope over the range where it holds
// (the toe; negative values included where the transform continues it there).
// Everything else (octaves whose polynomial is not at least as close to the
// transform as the sampled table, values past the last octave, infinities and
// NaN) goes to the table, as before.
//
// The numbers are fitted to the configuration's own processor when the curves
// are made (channel_curves.cpp); nothing here knows what the transform is.
// The one-value function below is the reference: the eight-lane form in
// channel_curves.cpp does the same float operations in the same order on each
// lane (multiplies and adds, never fused), so both give the same bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace vozezuva::cli::plates {

struct OctaveCurve {
    static constexpr int kOctaves = 16;
    static constexpr int kTerms = 6;  // degree 5

    // The toe: slope * x for x in [toeLow, toeHigh); empty when they are equal.
    float toeSlope = 0.0f;
    float toeLow = 0.0f;
    float toeHigh = 0.0f;
    uint32_t firstExponent = 0;  // the biased exponent of octave 0
    uint32_t fitted = 0;         // bit i: octave i has its polynomial
    // terms[d][i]: the coefficient of t^d in octave i.
    alignas(32) float terms[kTerms][kOctaves] = {};
};

inline uint32_t bitsOfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOfBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The sampled table of a transform: one entry for each value of a float's top
// 16 bits and one more, linear between neighbours.
inline float tableLookUp(const float *table, float value) {
    constexpr float kFractionScale = 1.0f / 65536.0f;
    const uint32_t bits = bitsOfFloat(value);
    const uint32_t index = bits >> 16;
    const float fraction = static_cast<float>(bits & 0xFFFFu) * kFractionScale;
    const float low = table[index];
    return low + (table[index + 1] - low) * fraction;
}

// The octave a float belongs to, counted from the curve's first; values below
// the first octave and negative values wrap to numbers far above kOctaves.
inline uint32_t octaveOf(const OctaveCurve &curve, uint32_t bits) {
    return (bits >> 23) - curve.firstExponent;
}

// t = m - 1.5 for x = 2^e * m: exact, the mantissa's bits put under exponent 0.
inline float octavePosition(uint32_t bits) {
    return floatOfBits((bits & 0x007FFFFFu) | 0x3F800000u) - 1.5f;
}

// c0 + c1 t + ... + c5 t^5 as (c0 + c1 t) + t^2 (c2 + c3 t) + t^4 (c4 + c5 t)
// (Estrin): half the chain of dependent steps that Horner's rule has, which is
// what bounds the eight-lane loop. C is the coefficient of each term (a float,
// or eight lanes of them).
template <class F, class C>
[[gnu::always_inline]] inline F estrin(F t, const C &c) {
    const F t2 = t * t;
    const F t4 = t2 * t2;
    const F low = c(0) + c(1) * t;
    const F middle = c(2) + c(3) * t;
    const F high = c(4) + c(5) * t;
    return (low + t2 * middle) + t4 * high;
}

inline float octavePolynomial(const OctaveCurve &curve, uint32_t octave, float t) {
    return estrin(t, [&](int d) { return curve.terms[d][octave]; });
}

inline bool inToe(const OctaveCurve &curve, float value) {
    return value >= curve.toeLow && value < curve.toeHigh;
}

inline bool hasPolynomial(const OctaveCurve &curve, uint32_t octave) {
    return octave < static_cast<uint32_t>(OctaveCurve::kOctaves) && ((curve.fitted >> octave) & 1u) != 0;
}

// The transform of one value.
inline float evaluateCurve(const OctaveCurve &curve, const float *table, float value) {
    if (inToe(curve, value)) return curve.toeSlope * value;
    const uint32_t bits = bitsOfFloat(value);
    const uint32_t octave = octaveOf(curve, bits);
    if (hasPolynomial(curve, octave)) return octavePolynomial(curve, octave, octavePosition(bits));
    return tableLookUp(table, value);
}

}  // namespace vozezuva::cli::plates
