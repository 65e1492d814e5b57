// The lattice lookups for eight coordinates at once. Lane by lane this is the
// arithmetic of lattice_lookup.h, which stays the reference:
//
// - every f32 and f64 operation is the same IEEE operation on the same operands,
//   in the same order, including each widening to double and rounding back; the
//   vector units round exactly as the scalar ones do, and nothing may be
//   contracted (-ffp-contract=off); the one exception is the period reduction of
//   the B-spline, done in f32 where that gives the double steps' bits (see
//   reduceLatticePeriod);
// - branches become selects: both sides are computed and one is kept;
// - the lattice entries are read with AVX2 gathers.
//
// Domain: finite coordinates with |value| < kLaneCoordinateLimit (2^30). There the
// cell's truncation to int32 and the B-spline reduction's quotient cannot
// overflow, so the guards of the plain lookups are not needed; the caller checks
// the range and leaves everything else to the plain lookups.
// tests/render/lattice_test.cpp compares every lookup with the plain one.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "lattice.h"
#include "lattice_lookup.h"
#include "noise_context.h"
#include "pixel_lanes.h"

#if VOZEZUVA_PIXEL_LANES

// 32-byte vectors are passed between inline functions only; the ABI note about
// them on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

inline constexpr float kLaneCoordinateLimit = 1073741824.0f;  // 2^30

namespace lanes {

// cellFloor: truncation, one lower for negative values that are not whole. The
// truncation of an in-range float is exact as a float again, so the comparison
// finds exactly those values; a true comparison is -1 in its lane.
inline I32 cellFloor(F32 value) {
    const I32 n = __builtin_convertvector(value, I32);
    return n + (value < __builtin_convertvector(n, F32));
}

inline U32 bitsOf(I32 value) { return reinterpret_cast<U32>(value); }

inline U32 indexPartOfI(U32 i) { return ((i & 63u) << 6) | ((i >> 6) & 63u); }
inline U32 indexPartOfJ(U32 j) { return (((j >> 6) & 63u) << 6) | (j & 63u); }

// Eight lattice entries in one AVX2 gather; every index is below 4096 by its
// construction. BSpline3Octaves 7.6 -> 9.3 Mpix/s against eight one-lane loads
// (one core of the shared AMD EPYC build machine, 3840 x 2160). The AVX2 part
// takes and gives its vectors by reference: its callers are not built for AVX2
// (they are inlined into loops that are), and clang refuses a 32-byte vector
// passed or returned by value between functions built for different targets.
[[gnu::target("avx2")]] inline void gatherInto(F32 &entries, const Lattice &lattice,
                                               const U32 &index) {
    entries = _mm256_i32gather_ps(lattice.data(), reinterpret_cast<__m256i>(index), 4);
}

inline F32 gather(const Lattice &lattice, U32 index) {
    F32 entries;
    gatherInto(entries, lattice, index);
    return entries;
}

inline F32 latticeMix2x2(const Lattice &lattice, U32 i, U32 j, F32 fx, F32 fy) {
    const U32 column0 = indexPartOfI(i), column1 = indexPartOfI(i + 1u);
    const U32 row0 = indexPartOfJ(j), row1 = indexPartOfJ(j + 1u);
    const F32 gx = narrow(1.0 - widen(fx));
    const F32 a = fx * gather(lattice, column1 ^ row0) + gx * gather(lattice, column0 ^ row0);
    const F32 b = fx * gather(lattice, column1 ^ row1) + gx * gather(lattice, column0 ^ row1);
    return narrow(widen(a) * (1.0 - widen(fy)) + widen(b * fy));
}

inline F32 smoothstepWeight(F32 d) {
    const F64 dd = widen(d);
    const F32 inside = narrow((3.0 - (dd + dd)) * (dd * dd));
    return d < 0.0f ? broadcast<F32>(0.0f) : (d > 1.0f ? broadcast<F32>(1.0f) : inside);
}

// reduceLatticePeriod in f32, which gives the bits of the plain code's double
// steps inside the lanes' domain: value * 2^-16 is exact (and below 65536 in
// magnitude it stays inside (-1, 1) however it rounds), so n is the exact
// truncated quotient; 65536 n is exact, and so is the remainder value - 65536 n,
// which is an f32 value (its bits lie within those of value); "+ 65536 when
// negative" is one operation on f32 operands, which rounds the same through
// double as in f32.
inline F32 reduceLatticePeriod(F32 value) {
    const I32 n = __builtin_convertvector(value * 0x1p-16f, I32);
    const F32 remainder = value - __builtin_convertvector(n, F32) * 65536.0f;
    return remainder < 0.0f ? remainder + 65536.0f : remainder;
}

struct BSplineWeights {
    F32 w0, w1, w2, w3;
};

inline BSplineWeights bsplineWeights(F32 t) {
    const F32 t2 = t * t;
    const F32 t3 = t2 * t;
    const F32 u = narrow(1.0 - widen(t));
    return BSplineWeights{u * u * u, 3.0f * t3 - 6.0f * t2 + 4.0f,
                          3.0f * t2 - 3.0f * t3 + 3.0f * t + 1.0f, t3};
}

inline F32 bsplineApply(const BSplineWeights &w, F32 p0, F32 p1, F32 p2, F32 p3) {
    const F32 s = ((w.w1 * p1 + w.w0 * p0) + w.w2 * p2) + w.w3 * p3;
    return narrow(widen(s) * 0.2);
}

}  // namespace lanes

inline lanes::F32 lookupAt(BilinearLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::I32 i = lanes::cellFloor(x);
    const lanes::I32 j = lanes::cellFloor(y);
    const lanes::F32 fx = x - __builtin_convertvector(i, lanes::F32);
    const lanes::F32 fy = y - __builtin_convertvector(j, lanes::F32);
    return lanes::latticeMix2x2(lattice, lanes::bitsOf(i), lanes::bitsOf(j), fx, fy);
}

inline lanes::F32 lookupAt(SmoothstepLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::I32 i = lanes::cellFloor(x);
    const lanes::I32 j = lanes::cellFloor(y);
    const lanes::F32 sx = lanes::smoothstepWeight(x - __builtin_convertvector(i, lanes::F32));
    const lanes::F32 sy = lanes::smoothstepWeight(y - __builtin_convertvector(j, lanes::F32));
    return lanes::latticeMix2x2(lattice, lanes::bitsOf(i), lanes::bitsOf(j), sx, sy);
}

inline lanes::F32 lookupAt(BSplineLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::F32 xr = lanes::reduceLatticePeriod(x);
    const lanes::F32 yr = lanes::reduceLatticePeriod(y);
    const lanes::I32 i = lanes::cellFloor(xr);
    const lanes::I32 j = lanes::cellFloor(yr);
    const lanes::F32 fx = xr - __builtin_convertvector(i, lanes::F32);
    const lanes::F32 fy = yr - __builtin_convertvector(j, lanes::F32);

    const lanes::U32 ui = lanes::bitsOf(i);
    const lanes::U32 uj = lanes::bitsOf(j);
    const lanes::U32 columns[4] = {lanes::indexPartOfI(ui - 1u), lanes::indexPartOfI(ui),
                                   lanes::indexPartOfI(ui + 1u), lanes::indexPartOfI(ui + 2u)};
    const lanes::BSplineWeights wx = lanes::bsplineWeights(fx);
    lanes::F32 rows[4];
    for (uint32_t r = 0; r < 4; ++r) {
        const lanes::U32 row = lanes::indexPartOfJ(uj + (r - 1u));
        rows[r] = lanes::bsplineApply(wx, lanes::gather(lattice, columns[0] ^ row),
                                      lanes::gather(lattice, columns[1] ^ row),
                                      lanes::gather(lattice, columns[2] ^ row),
                                      lanes::gather(lattice, columns[3] ^ row));
    }
    return lanes::bsplineApply(lanes::bsplineWeights(fy), rows[0], rows[1], rows[2], rows[3]);
}

}  // namespace vozezuva::render

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES
