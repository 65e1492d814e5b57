// The layer at the current resolution, and pixel positions within it. The host
// gives the layer's size at full resolution and the downsample factor num / den
// of each axis; sizes and offsets are 32-bit integer arithmetic that wraps
// instead of overflowing.
#pragma once

#include <cstdint>

#include "noise_context.h"

namespace vozezuva::render {

// The two's-complement reading of 32 bits, written so that it is defined for
// every value (the plain conversion of values above INT32_MAX is only
// implementation-defined before C++20).
constexpr int32_t asSigned(uint32_t bits) {
    if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
    return static_cast<int32_t>(bits - 0x80000000u) + INT32_MIN;
}

static_assert(asSigned(0xFFFFFFFFu) == -1);
static_assert(asSigned(0x80000000u) == INT32_MIN);
static_assert(asSigned(0x7FFFFFFFu) == INT32_MAX);

// Size along one axis at the current resolution: full size times the numerator
// as a 32-bit product, divided (unsigned, truncating) by the denominator, read as
// signed. A zero denominator names no factor; it is taken as full resolution,
// the rule the render driver applies to the grain radius as well.
constexpr int32_t scaledLayerSize(int32_t fullSize, Ratio factor) {
    if (factor.den == 0u) return fullSize;
    const uint32_t product = static_cast<uint32_t>(fullSize) * static_cast<uint32_t>(factor.num);
    return asSigned(product / factor.den);
}

static_assert(scaledLayerSize(1920, Ratio{1, 2}) == 960);
static_assert(scaledLayerSize(1921, Ratio{1, 2}) == 960);
static_assert(scaledLayerSize(1920, Ratio{1, 0}) == 1920);
static_assert(scaledLayerSize(-5, Ratio{1, 1}) == -5);

// The position of image pixel `pixel` within the layer whose image starts at
// `origin`: a 32-bit difference that wraps.
constexpr int32_t layerPosition(int32_t pixel, int32_t origin) {
    return asSigned(static_cast<uint32_t>(pixel) - static_cast<uint32_t>(origin));
}

}  // namespace vozezuva::render
