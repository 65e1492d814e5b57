// The three ways of reading the lattice at a continuous point (x, y): bilinear
// and smoothstep-weighted over the 2 x 2 entries around the point, and a cubic
// B-spline over the 4 x 4 entries around it. Pure functions of the point and the
// lattice; inline because the smooth-noise kernels make up to nine of them a pixel.
//
// These are the reference: defined for every float (NaN, infinities and values
// beyond the int32 range included). lattice_lanes.h computes the same bits for
// eight coordinates at once where they lie within range.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lattice.h"
#include "noise_context.h"

namespace vozezuva::render {

// L(i, j) for cell coordinates taken as two's-complement bits, so that the
// neighbours i - 1 ... i + 2 of a cell wrap instead of overflowing.
inline float latticeAt(const Lattice &lattice, uint32_t i, uint32_t j) {
    return lattice[indexPartOfI(i) ^ indexPartOfJ(j)];
}

// The 2 x 2 lookup with the weights fx, fy of L(i + 1, .) and L(., j + 1) given.
// The rows are mixed in f32; the columns in double from the widened row a and the
// f32 product b * fy, rounded once at the end.
inline float latticeMix2x2(const Lattice &lattice, uint32_t i, uint32_t j, float fx, float fy) {
    const float gx = static_cast<float>(1.0 - static_cast<double>(fx));
    const float a = fx * latticeAt(lattice, i + 1u, j) + gx * latticeAt(lattice, i, j);
    const float b = fx * latticeAt(lattice, i + 1u, j + 1u) + gx * latticeAt(lattice, i, j + 1u);
    const double mixed = static_cast<double>(a) * (1.0 - static_cast<double>(fy)) +
                         static_cast<double>(b * fy);
    return static_cast<float>(mixed);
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

// The bilinear lookup with the fractions replaced by their smoothstep weights.
inline float latticeSmoothstep(float x, float y, const Lattice &lattice) {
    const int32_t i = cellFloor(static_cast<double>(x));
    const int32_t j = cellFloor(static_cast<double>(y));
    const float sx = smoothstepWeight(x - static_cast<float>(i));
    const float sy = smoothstepWeight(y - static_cast<float>(j));
    return latticeMix2x2(lattice, static_cast<uint32_t>(i), static_cast<uint32_t>(j), sx, sy);
}

// A coordinate reduced modulo 65536 in double, rounded to f32. 65536 is a multiple
// of the 4096 period of the lattice, so this changes nothing but the precision
// left for the fraction. The quotient is truncated to int32; beyond that range
// (|value| >= 2^47) the exact floating remainder gives the result the truncating
// division would give if it had the range, and a value that is not finite
// becomes NaN, so every input is defined.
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
// four rows share their weights (same t), so those are formed once; the bytes are
// those of five separate blends. Takes any finite value.
inline float latticeBSpline(float x, float y, const Lattice &lattice) {
    const float xr = reduceLatticePeriod(x);
    const float yr = reduceLatticePeriod(y);
    const int32_t i = cellFloor(static_cast<double>(xr));
    const int32_t j = cellFloor(static_cast<double>(yr));
    const float fx = xr - static_cast<float>(i);
    const float fy = yr - static_cast<float>(j);

    const uint32_t ui = static_cast<uint32_t>(i);
    const uint32_t uj = static_cast<uint32_t>(j);
    const uint32_t columns[4] = {indexPartOfI(ui - 1u), indexPartOfI(ui), indexPartOfI(ui + 1u),
                                 indexPartOfI(ui + 2u)};
    const BSplineWeights wx = bsplineWeights(fx);
    float rows[4];
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t row = indexPartOfJ(uj + r - 1u);
        rows[r] = bsplineApply(wx, lattice[columns[0] ^ row], lattice[columns[1] ^ row],
                               lattice[columns[2] ^ row], lattice[columns[3] ^ row]);
    }
    return bsplineBlend(rows[0], rows[1], rows[2], rows[3], fy);
}

// The lookups as tag types, so that the octave sums and the kernel take the
// interpolator as a template parameter; lookupAt has one overload per tag here,
// and lattice_lanes.h adds the same for eight coordinates at once.
struct BilinearLookup {};
struct SmoothstepLookup {};
struct BSplineLookup {};

inline float lookupAt(BilinearLookup, float x, float y, const Lattice &lattice) {
    return latticeBilinear(x, y, lattice);
}
inline float lookupAt(SmoothstepLookup, float x, float y, const Lattice &lattice) {
    return latticeSmoothstep(x, y, lattice);
}
inline float lookupAt(BSplineLookup, float x, float y, const Lattice &lattice) {
    return latticeBSpline(x, y, lattice);
}

}  // namespace vozezuva::render
