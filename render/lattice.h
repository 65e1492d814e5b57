// The smooth-noise lattice: 64 x 64 random values that the smooth-noise kernels
// read at continuous coordinates.
//
// Determinism: a lattice is a pure function of (seed, step, fraction). Every
// entry follows its own cubic B-spline through random control values placed at
// the lattice keys seed - 2 step ... seed + 3 step, read at a fixed per-entry
// phase offset plus the fraction; nothing else (time, thread, image) takes part.
// Building with (seed, step, 1) gives the lattice of (seed + step, step, 0), so
// the animation runs on without a jump from one step to the next.
//
// Everything here is f32 arithmetic with the few double steps written out, and
// generator and key arithmetic is uint32_t, wrapping modulo 2^32.
#pragma once

#include <cstdint>

#include "float_ops.h"
#include "kernels.h"  // buildLattice, floorWhole
#include "noise_context.h"
#include "pixel_random.h"  // the shared generator

namespace vozezuva::render {

// --- Generator -------------------------------------------------------------

// A stream of the generator shared with the pixel random field, advanced before
// every read. A read gives one of the 2^15 values q * 2^-14 - 1 in [-1, 1),
// exact in f32.
class LatticeStream {
public:
    explicit constexpr LatticeStream(uint32_t state) : state_(state) {}

    constexpr float next() {
        state_ = lcgStep(state_);
        return noiseFromBits(logicalRead(state_));
    }

private:
    uint32_t state_;
};

// Where the stream of a lattice key starts: keys are spread over the generator's
// cycle by a fixed odd stride, so neighbouring keys give unrelated streams.
inline constexpr uint32_t kKeyStreamBase = 0xC21F1C8Au;
inline constexpr uint32_t kKeyStreamStride = 740534279u;

constexpr uint32_t keyStreamStart(uint32_t key) { return kKeyStreamBase - key * kKeyStreamStride; }

static_assert(keyStreamStart(0) == 0xC21F1C8Au);
static_assert(keyStreamStart(1) == 0xC21F1C8Au - 740534279u);

// The phase-offset stream starts here in every build, whatever the seed, so each
// entry keeps its own offset in time from render to render.
inline constexpr uint32_t kPhaseOffsetStreamStart = 12356789u;

// --- Lattice points --------------------------------------------------------

// The entry of lattice point (i, j): row (i XOR (j >> 6)) AND 63, column
// (j XOR (i >> 6)) AND 63. Bits 0-5 of one coordinate meet bits 6-11 of the other,
// so the mapping repeats every 4096 units, not every 64. The shift is meant as an
// arithmetic shift of the signed value; only its low 6 bits survive the mask, and
// those are bits 6-11 of the coordinate whatever the sign fill, so a logical shift
// of the two's-complement bits gives the same entry and is defined for every input.
constexpr int32_t latticeIndex(int32_t i, int32_t j) {
    const uint32_t ui = static_cast<uint32_t>(i);
    const uint32_t uj = static_cast<uint32_t>(j);
    const uint32_t row = (ui ^ (uj >> 6)) & 63u;
    const uint32_t column = (uj ^ (ui >> 6)) & 63u;
    return static_cast<int32_t>(row * 64u + column);
}

static_assert(latticeIndex(0, 0) == 0);
static_assert(latticeIndex(1, 0) == 64);
static_assert(latticeIndex(0, 1) == 1);
static_assert(latticeIndex(64, 0) == 1);
static_assert(latticeIndex(-1, 0) == 4095);

// Row and column take no bits from each other, so the index is the XOR of one
// part from each coordinate: 64 (i AND 63) + ((i >> 6) AND 63) from i, and
// 64 ((j >> 6) AND 63) + (j AND 63) from j. A lookup forms the parts of its
// columns and rows once and XORs them for each entry it reads. Cell coordinates
// are passed as two's-complement bits, so that the neighbours of a cell wrap
// instead of overflowing.
constexpr uint32_t indexPartOfI(uint32_t i) { return ((i & 63u) << 6) | ((i >> 6) & 63u); }
constexpr uint32_t indexPartOfJ(uint32_t j) { return (((j >> 6) & 63u) << 6) | (j & 63u); }

static_assert((indexPartOfI(0xFFFFFFFFu) ^ indexPartOfJ(0)) == 4095);
static_assert((indexPartOfI(64) ^ indexPartOfJ(0)) == 1);
static_assert((indexPartOfI(1) ^ indexPartOfJ(64)) == latticeIndex(1, 64));
static_assert(indexPartOfJ(0xFFFFFFFFu) == 4095 && indexPartOfJ(0x12345u) == (0x12345u & 4095u));

// The cell of a coordinate: truncation toward zero, one lower for a negative value
// that is not whole. Defined for every input: NaN gives 0 and values beyond the
// int32 range saturate (no caller reaches them; the guard only keeps them defined).
inline int32_t cellFloor(double value) {
    const int32_t n = truncToInt32(value);
    if (value < 0.0 && value != static_cast<double>(n) && n != INT32_MIN) return n - 1;
    return n;
}

// --- B-spline blend --------------------------------------------------------

// The four weights of the uniform cubic B-spline at t; they add up to 6.
struct BSplineWeights {
    float w0, w1, w2, w3;
};

inline BSplineWeights bsplineWeights(float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float u = static_cast<float>(1.0 - static_cast<double>(t));
    BSplineWeights w;
    w.w0 = u * u * u;
    w.w1 = 3.0f * t3 - 6.0f * t2 + 4.0f;
    w.w2 = 3.0f * t2 - 3.0f * t3 + 3.0f * t + 1.0f;
    w.w3 = t3;
    return w;
}

// The blend with weights already formed; the sum runs in this order, and the
// factor is 0.2 (not 1/6), so four equal values c give 1.2 c.
inline float bsplineApply(const BSplineWeights &w, float p0, float p1, float p2, float p3) {
    const float s = ((w.w1 * p1 + w.w0 * p0) + w.w2 * p2) + w.w3 * p3;
    return static_cast<float>(static_cast<double>(s) * 0.2);
}

// The segment between p1 (t = 0) and p2 (t = 1) of the curve through p0 ... p3.
inline float bsplineBlend(float p0, float p1, float p2, float p3, float t) {
    return bsplineApply(bsplineWeights(t), p0, p1, p2, p3);
}

}  // namespace vozezuva::render
