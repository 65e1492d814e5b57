// The three ways of reading the lattice at a continuous point (x, y): bilinear
// and smoothstep-weighted over the 2 x 2 entries around the point, and a cubic
// B-spline over the 4 x 4 entries around it. Pure functions of the point and the
// lattice; inline because the smooth-noise kernels make up to nine of them a pixel.
//
// Each lookup is also a small type (BilinearLookup, ...) so that the octave sums
// and the kernel take the interpolator as a template parameter.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lattice.h"
#include "noise_context.h"

namespace vozezuva::render {

// L(i, j) for cell coordinates in two's-complement bits (neighbours wrap).
inline float latticeAt(const Lattice &lattice, uint32_t i, uint32_t j) {
    return lattice[static_cast<std::size_t>(latticeIndexOfBits(i, j))];
}

// The 2 x 2 lookup with the weights fx, fy of L(i + 1, .) and L(., j + 1) given.
// The rows are mixed in f32; the columns in double from the widened row a and the
// f32 product b * fy, rounded once at the end.
inline float latticeMix2x2(const Lattice &lattice, uint32_t i, uint32_t j, float fx, float fy) {
    const float gx = static_cast<float>(1.0 - static_cast<double>(fx));
    const float a = fx * latticeAt(lattice, i + 1u, j) + gx * latticeAt(lattice, i, j);
    const float b = fx * latticeAt(lattice, i + 1u, j + 1u) + gx * latticeAt(lattice, i, j + 1u);
    const double column = static_cast<double>(a) * (1.0 - static_cast<double>(fy)) +
                          static_cast<double>(b * fy);
    return static_cast<float>(column);
}

inline float latticeBilinear(float x, float y, const Lattice &lattice) {
    const int32_t i = cellFloor(static_cast<double>(x));
    const int32_t j = cellFloor(static_cast<double>(y));
    const float fx = x - static_cast<float>(i);
    const float fy = y - static_cast<float>(j);
    return latticeMix2x2(lattice, static_cast<uint32_t>(i), static_cast<uint32_t>(j), fx, fy);
}

// Smoothstep weight of a cell fraction: (3 - 2d) d^2 for d in [0, 1], in double.
inline float smoothstepWeight(float d) {
    if (d < 0.0f) return 0.0f;
    if (d > 1.0f) return 1.0f;
    const double dd = static_cast<double>(d);
    return static_cast<float>((3.0 - (dd + dd)) * (dd * dd));
}

inline float latticeSmoothstep(float x, float y, const Lattice &lattice) {
    const int32_t i = cellFloor(static_cast<double>(x));
    const int32_t j = cellFloor(static_cast<double>(y));
    const float sx = smoothstepWeight(x - static_cast<float>(i));
    const float sy = smoothstepWeight(y - static_cast<float>(j));
    return latticeMix2x2(lattice, static_cast<uint32_t>(i), static_cast<uint32_t>(j), sx, sy);
}

// A coordinate reduced modulo 65536 in double, rounded to f32. 65536 is a multiple
// of the 4096 period of the lattice, so this changes nothing but the precision
// left for the fraction. The reduction truncates the quotient to int32; beyond
// that range (|value| >= 2^47) the exact floating remainder gives the result the
// truncating division would give if it had the range, and a value that is not
// finite stays NaN, so every input is defined.
inline float reduceLatticePeriod(float value) {
    double d = static_cast<double>(value);
    const double quotient = d * (1.0 / 65536.0);
    if (quotient > -2147483648.0 && quotient < 2147483648.0) {
        const int32_t n = static_cast<int32_t>(quotient);
        d = d - 65536.0 * static_cast<double>(n);
    } else {
        d = std::fmod(d, 65536.0);
    }
    if (d < 0.0) d = d + 65536.0;
    return static_cast<float>(d);
}

// The 4 x 4 B-spline: four row blends at fx, then one column blend at fy. The
// four rows share their weights (same t), so they are formed once; the bytes are
// those of five separate blends.
inline float latticeBSpline(float x, float y, const Lattice &lattice) {
    const float xr = reduceLatticePeriod(x);
    const float yr = reduceLatticePeriod(y);
    const int32_t i = cellFloor(static_cast<double>(xr));
    const int32_t j = cellFloor(static_cast<double>(yr));
    const float fx = xr - static_cast<float>(i);
    const float fy = yr - static_cast<float>(j);

    const uint32_t ui = static_cast<uint32_t>(i);
    const uint32_t uj = static_cast<uint32_t>(j);
    const BSplineWeights wx = bsplineWeights(fx);
    float rows[4];
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t jj = uj + r - 1u;
        rows[r] = bsplineApply(wx, latticeAt(lattice, ui - 1u, jj), latticeAt(lattice, ui, jj),
                               latticeAt(lattice, ui + 1u, jj), latticeAt(lattice, ui + 2u, jj));
    }
    return bsplineBlend(rows[0], rows[1], rows[2], rows[3], fy);
}

struct BilinearLookup {
    static float at(float x, float y, const Lattice &lattice) { return latticeBilinear(x, y, lattice); }
};
struct SmoothstepLookup {
    static float at(float x, float y, const Lattice &lattice) { return latticeSmoothstep(x, y, lattice); }
};
struct BSplineLookup {
    static float at(float x, float y, const Lattice &lattice) { return latticeBSpline(x, y, lattice); }
};

}  // namespace vozezuva::render
