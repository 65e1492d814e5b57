// Numeric primitives that every kernel shares. The output bytes depend on each
// rounding step, so these are written out once, with the precision of every
// operation explicit, and every float-to-integer conversion is defined for any
// input (NaN, infinities and huge values included) instead of being undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace vozezuva::render {

// A double rounded to the nearest f32, for a value that is stored once as f32 and
// later widened again (the strengths, then scaled for Grain, in double). The plain
// cast is not enough: GCC 12 folds (double)(float)x back to x when the vectoriser
// has packed two such round trips into one vector conversion pair, because its
// check that the middle type is at least as wide as the outer one reads the lane
// count of a vector type, not the width of its elements. The rounding then silently
// disappears (see tests/driver for the bits it must give). A volatile object is
// an access every conforming compiler must perform, so the value read back is the
// rounded f32 whatever the optimiser does around it. It costs one store and one
// load, so it belongs in per-render set-up, not in pixel loops.
inline float storedF32(double value) {
    volatile float stored = static_cast<float>(value);
    return stored;
}

// Truncation toward zero to int32. Inside the int32 range this is the plain C++
// conversion; NaN gives 0 and values beyond the range saturate.
constexpr int32_t truncToInt32(double value) {
    if (!(value == value)) return 0;  // NaN
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

static_assert(truncToInt32(2.9) == 2);
static_assert(truncToInt32(-2.9) == -2);
static_assert(truncToInt32(1e300) == INT32_MAX);
static_assert(truncToInt32(-1e300) == INT32_MIN);

// Low 8 bits of a truncated channel product: the byte a channel value in [0, 255]
// becomes. The double form serves products formed in double (the grain image);
// a float widens exactly, so both give the same byte for the same value.
constexpr uint8_t truncToByte(double value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(truncToInt32(value)) & 0xFFu);
}
constexpr uint8_t truncToByte(float value) { return truncToByte(static_cast<double>(value)); }

static_assert(truncToByte(127.5f) == 127);
static_assert(truncToByte(254.99f) == 254);
static_assert(truncToByte(254.999) == 254);
static_assert(truncToByte(-0.5) == 0);

// Brings a hue into [0, 360): a remainder in double with a truncating division by
// 360, plus 360 when negative, rounded to f32 (so a hue a hair below 0 can come out
// as exactly 360.0f, which the conversion back treats like 0).
// Hues that are not finite become 0, and hues too large for the 32-bit quotient
// are reduced with the exact floating remainder, which gives the same result the
// truncating division would if it had the range.
inline float wrapHue(float hue) {
    double h = static_cast<double>(hue);
    const double quotient = h / 360.0;
    if (std::fabs(quotient) < 2147483648.0) {
        const int32_t n = static_cast<int32_t>(quotient);
        h = h - 360.0 * static_cast<double>(n);
    } else {
        if (!std::isfinite(h)) return 0.0f;
        h = std::fmod(h, 360.0);
    }
    if (h < 0.0) h = h + 360.0;
    return static_cast<float>(h);
}

// Lightness and saturation after the noise: 0 or less gives 0, 1 or more gives 1.
// NaN (from NaN or infinite strengths) gives 0, so the conversion back always
// receives a value in its domain.
constexpr float clampUnit(float value) {
    if (!(value > 0.0f)) return 0.0f;
    if (value >= 1.0f) return 1.0f;
    return value;
}

static_assert(clampUnit(-0.5f) == 0.0f);
static_assert(clampUnit(1.5f) == 1.0f);
static_assert(clampUnit(0.25f) == 0.25f);
static_assert(clampUnit(__builtin_nanf("")) == 0.0f);

}  // namespace vozezuva::render
