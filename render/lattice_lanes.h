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

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fractal.h"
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

// The cell of each lane and the fraction within it, as cellFloor and the f32
// subtraction of the plain lookups: vroundps toward minus infinity is the floor
// exactly (inside the domain every floor is an integer that f32 holds), and the
// fraction subtracts the converted integer, as the plain code does, so that a
// -0 coordinate gives the plain code's -0 fraction rather than +0.
struct Cells {
    I32 cell;
    F32 fraction;
};

// By reference for clang, as gatherInto below.
[[gnu::target("avx2")]] inline void floorInto(F32 &floor, const F32 &value) {
    floor = _mm256_floor_ps(value);
}

inline Cells cellsOf(F32 value) {
    F32 floor;
    floorInto(floor, value);
    const I32 cell = __builtin_convertvector(floor, I32);
    return Cells{cell, value - __builtin_convertvector(cell, F32)};
}

inline U32 bitsOf(I32 value) { return reinterpret_cast<U32>(value); }

inline U32 indexPartOfI(U32 i) { return ((i & 63u) << 6) | ((i >> 6) & 63u); }
// 64 ((j >> 6) AND 63) + (j AND 63) keeps bits 0-11 of j where they are, so it is
// j AND 4095 (one operation instead of five; see the static_assert in lattice.h).
inline U32 indexPartOfJ(U32 j) { return j & 4095u; }

// Eight lattice entries in one AVX2 gather; every index is below 4096 by its
// construction. Bilinear3Octaves 29 -> 34 Mpix/s against eight one-lane loads,
// Smoothstep3Octaves the same (one core of the shared AMD EPYC build machine, load
// about 35, 3840 x 2160, runs interleaved). The AVX2 part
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

// Tried and dropped: reading L(i, j) and L(i, j + 1) as one 8-byte pair with
// 4-entry gathers from 12 tables of pairs (384 KB, one per value of
// j XOR (j + 1)), which halves the gathered lanes: Bilinear3Octaves 36 -> 30
// Mpix/s, the tables being too large for the level-1 cache.
inline F32 latticeMix2x2(const Lattice &lattice, U32 i, U32 j, F32 fx, F32 fy) {
    const U32 column0 = indexPartOfI(i), column1 = indexPartOfI(i + 1u);
    const U32 row0 = indexPartOfJ(j), row1 = indexPartOfJ(j + 1u);
    // 1 - fx in double rounded to f32 is the f32 difference (one operation on
    // f32 operands).
    const F32 gx = 1.0f - fx;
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
    const F32 u = 1.0f - t;  // as in latticeMix2x2: one operation on f32 operands
    return BSplineWeights{u * u * u, 3.0f * t3 - 6.0f * t2 + 4.0f,
                          3.0f * t2 - 3.0f * t3 + 3.0f * t + 1.0f, t3};
}

// The blend's last step, s * 0.2 in double rounded to f32, is the f32 quotient
// s / 5 for every finite s, so one division replaces two widenings, products and
// roundings over eight lanes. Why: 0.2 in double is 0.2 (1 + d) with |d| <= 2^-54,
// and the product rounds once more by at most 2^-53, so the double result lies
// within 2^-51 |v| of v = s / 5. Rounding it to f32 gives the f32 nearest v unless
// a point halfway between two f32 values lies within that distance of v. With
// s = m 2^e (m an integer, |m| < 2^24) and 2^f the spacing of f32 values at v
// (|v| < 2^(f + 24); f <= e - 2, or f = -149 where v is subnormal), a halfway point
// is (2M + 1) 2^(f - 1), and v minus it is (m 2^(e - f + 1) - 5 (2M + 1)) 2^(f - 1) / 5:
// an even number minus an odd one, so at least 2^(f - 1) / 5 > 2^-28 |v| away.
// tests/render/lattice_test.cpp checks all 2^32 inputs. BSpline3Octaves
// 16.9 -> 19.2 Mpix/s, BSpline2Octaves 24.7 -> 28.3 (one core of the shared AMD
// EPYC build machine, load about 3, 3840 x 2160); an f32 product corrected by two
// fused multiply-adds (also exact for every input) was no faster.
inline F32 bsplineFactor(F32 s) { return s / 5.0f; }

// Weights of eight lanes (lanes::BSplineWeights) or one set shared by all of them
// (render::BSplineWeights).
template <class Weights>
inline F32 bsplineApply(const Weights &w, F32 p0, F32 p1, F32 p2, F32 p3) {
    return bsplineFactor(((w.w1 * p1 + w.w0 * p0) + w.w2 * p2) + w.w3 * p3);
}

// The x half of a B-spline lookup: the index parts of the columns i - 1 ... i + 2
// and the weights of fx.
struct BSplineColumns {
    U32 parts[4];
    BSplineWeights weights;
};

inline BSplineColumns bsplineColumns(F32 x) {
    const Cells cells = cellsOf(reduceLatticePeriod(x));
    const U32 i = bitsOf(cells.cell);
    return BSplineColumns{{indexPartOfI(i - 1u), indexPartOfI(i), indexPartOfI(i + 1u),
                           indexPartOfI(i + 2u)},
                          bsplineWeights(cells.fraction)};
}

// The 4 x 4 blend from the column half and the row half (index parts of the rows
// j - 1 ... j + 2 and the weights of fy), for eight lanes or shared by all.
template <class RowPart, class RowWeights>
inline F32 bsplineBlend4x4(const BSplineColumns &columns, const RowPart (&rows)[4],
                           const RowWeights &rowWeights, const Lattice &lattice) {
    F32 blended[4];
    for (int r = 0; r < 4; ++r) {
        blended[r] = bsplineApply(columns.weights, gather(lattice, columns.parts[0] ^ rows[r]),
                                  gather(lattice, columns.parts[1] ^ rows[r]),
                                  gather(lattice, columns.parts[2] ^ rows[r]),
                                  gather(lattice, columns.parts[3] ^ rows[r]));
    }
    return bsplineApply(rowWeights, blended[0], blended[1], blended[2], blended[3]);
}

}  // namespace lanes

inline lanes::F32 lookupAt(BilinearLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::Cells cx = lanes::cellsOf(x);
    const lanes::Cells cy = lanes::cellsOf(y);
    return lanes::latticeMix2x2(lattice, lanes::bitsOf(cx.cell), lanes::bitsOf(cy.cell), cx.fraction,
                                cy.fraction);
}

inline lanes::F32 lookupAt(SmoothstepLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::Cells cx = lanes::cellsOf(x);
    const lanes::Cells cy = lanes::cellsOf(y);
    return lanes::latticeMix2x2(lattice, lanes::bitsOf(cx.cell), lanes::bitsOf(cy.cell),
                                lanes::smoothstepWeight(cx.fraction),
                                lanes::smoothstepWeight(cy.fraction));
}

inline lanes::F32 lookupAt(BSplineLookup, lanes::F32 x, lanes::F32 y, const Lattice &lattice) {
    const lanes::Cells cy = lanes::cellsOf(lanes::reduceLatticePeriod(y));
    const lanes::U32 j = lanes::bitsOf(cy.cell);
    const lanes::U32 rows[4] = {lanes::indexPartOfJ(j - 1u), lanes::indexPartOfJ(j),
                                lanes::indexPartOfJ(j + 1u), lanes::indexPartOfJ(j + 2u)};
    return lanes::bsplineBlend4x4(lanes::bsplineColumns(x), rows, lanes::bsplineWeights(cy.fraction),
                                  lattice);
}

// --- Eight points of one row ---------------------------------------------------------

// The y half of a B-spline lookup for a y that eight lanes, or a whole row of
// pixels, share: formed once with the plain code's own functions, so with its bits.
// BSpline3Octaves 9.3 -> 10.6 Mpix/s against forming it for every group (one core
// of the shared AMD EPYC build machine under load, 3840 x 2160).
struct BSplineRow {
    uint32_t parts[4];
    BSplineWeights weights;
};

inline BSplineRow bsplineRow(float y) {
    const float yr = reduceLatticePeriod(y);
    const int32_t j = cellFloor(static_cast<double>(yr));
    const uint32_t uj = static_cast<uint32_t>(j);
    return BSplineRow{{indexPartOfJ(uj - 1u), indexPartOfJ(uj), indexPartOfJ(uj + 1u),
                       indexPartOfJ(uj + 2u)},
                      bsplineWeights(yr - static_cast<float>(j))};
}

inline lanes::F32 lookupAt(BSplineLookup, lanes::F32 x, const BSplineRow &row,
                           const Lattice &lattice) {
    return lanes::bsplineBlend4x4(lanes::bsplineColumns(x), row.parts, row.weights, lattice);
}

// --- Eight points of a strip of one row --------------------------------------------

// The lattice transposed: T[c * 64 + r] = L[r * 64 + c]. The entries L(i, j) of
// one lattice row j and 64 consecutive cells i (one value of i >> 6) then lie in
// one row of T, permuted by an XOR with bits 6-11 of j, so eight of them come from
// one aligned 8-entry block and one lane permutation.
struct TransposedLattice {
    alignas(32) float entries[kLatticeSide * kLatticeSide];
};

inline void transposeLattice(const Lattice &lattice, TransposedLattice &transposed) {
    for (int32_t r = 0; r < kLatticeSide; ++r)
        for (int32_t c = 0; c < kLatticeSide; ++c)
            transposed.entries[c * kLatticeSide + r] = lattice[r * kLatticeSide + c];
}

// entries[k] = L(first + k, j) for k < count, where rowPart is indexPartOfJ(j);
// first and count are multiples of 8. The cells of one block of 64 (one value of
// i >> 6) lie in one row of T, their blocks of 8 in the order given by an XOR
// with bits 3-5 of jh, so the loop walks the run block of 64 by block of 64.
[[gnu::target("avx2")]] inline void fillCellRun(const TransposedLattice &transposed, uint32_t rowPart,
                                              uint32_t first, int32_t count, float *entries) {
    const uint32_t jh = rowPart >> 6;  // bits 6-11 of j
    const uint32_t jl = rowPart & 63u;  // bits 0-5 of j
    const __m256i order = _mm256_xor_si256(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                           _mm256_set1_epi32(static_cast<int32_t>(jh & 7u)));
    const uint32_t blockOrder = jh & ~7u;
    float *out = entries;
    float *const end = entries + count;
    uint32_t i = first;
    while (out < end) {
        // L(i + t, j) = T[((i >> 6) ^ jl) & 63) * 64 + (((i + t) & 63) ^ jh)] for t < 8
        const float *row = transposed.entries + ((((i >> 6) ^ jl) & 63u) << 6);
        const uint32_t blocks = std::min<uint32_t>((64u - (i & 63u)) / 8u,
                                                   static_cast<uint32_t>(end - out) / 8u);
        for (uint32_t b = 0, sub = i & 63u; b < blocks; ++b, sub += 8u, out += lanes::kLanes)
            _mm256_storeu_ps(out, _mm256_permutevar8x32_ps(_mm256_load_ps(row + (sub ^ blockOrder)), order));
        i += blocks * 8u;
    }
}

namespace lanes {

// Lane k of the result is lane index[k] (0 to 7) of entries. By reference for
// clang, as gatherInto.
[[gnu::target("avx2")]] inline void permuteInto(F32 &result, const F32 &entries, const I32 &index) {
    result = _mm256_permutevar8x32_ps(entries, reinterpret_cast<__m256i>(index));
}

inline F32 permute(F32 entries, I32 index) {
    F32 result;
    permuteInto(result, entries, index);
    return result;
}

// Four entries from low and four from high, as the low and high half of one
// vector: two loads that fill both halves and a blend, which keep the insertion
// off the shuffle units (BSpline3Octaves 22.3 -> 22.9 Mpix/s against a load and
// an insertion, runs interleaved on one core of the shared AMD EPYC build
// machine, load about 15).
[[gnu::target("avx2")]] inline void loadPairInto(F32 &pair, const float *low, const float *high) {
    pair = _mm256_blend_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(low)),
                           _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(high)), 0xF0);
}

inline F32 loadEntries(const float *first) {
    F32 entries;
    std::memcpy(&entries, first, sizeof entries);
    return entries;
}

inline void storeEntries(float *first, F32 entries) { std::memcpy(first, &entries, sizeof entries); }

// The four entries run[offset + c] (c = 0 ... 3) of every lane, as four vectors.
// The cells of a group's lanes are consecutive pixels' cells, so they move one
// way across the lanes and the nearest one lies in lane 0 or lane 7. When all of
// the group's entries lie within 8 of it (a cell or less per pixel, as in the
// first octave at Grain Size 1), one 8-entry load and a lane permutation per
// vector fetch them; otherwise each lane loads its four entries and the 8 x 4
// block is transposed. BSpline3Octaves 19.1 -> 20.2 Mpix/s, BSpline2Octaves
// 28.2 -> 29.2 with the permutation (one core of the shared AMD EPYC build
// machine, load about 13, 3840 x 2160); two loads, two permutations and a blend
// per vector for groups within 16 entries were slower than the transposition
// (18.0 and 26.8).
struct RunReader {
    bool inWindow;
    uint32_t nearest;
    U32 offsets;
};

inline RunReader runReader(U32 offsets) {
    RunReader reader{};
    const uint32_t ends[2] = {offsets[0], offsets[kLanes - 1]};
    reader.nearest = ends[0] < ends[1] ? ends[0] : ends[1];
    const uint32_t span = (ends[0] < ends[1] ? ends[1] : ends[0]) - reader.nearest;
    reader.inWindow = span + 3u < static_cast<uint32_t>(kLanes);
    reader.offsets = offsets;
    return reader;
}

inline void readRun(const RunReader &reader, const float *run, F32 (&p)[4]) {
    if (reader.inWindow) {
        const F32 window = loadEntries(run + reader.nearest);
        const I32 distance = reinterpret_cast<I32>(reader.offsets - reader.nearest);
        for (int c = 0; c < 4; ++c) p[c] = permute(window, distance + c);
        return;
    }
    // Lane k's four entries, then transposed to four vectors of eight lanes.
    F32 halves[4];
    for (int k = 0; k < 4; ++k)
        loadPairInto(halves[k], run + reader.offsets[k], run + reader.offsets[k + 4]);
    const F32 low01 = __builtin_shufflevector(halves[0], halves[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F32 high01 = __builtin_shufflevector(halves[0], halves[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F32 low23 = __builtin_shufflevector(halves[2], halves[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F32 high23 = __builtin_shufflevector(halves[2], halves[3], 2, 10, 3, 11, 6, 14, 7, 15);
    p[0] = __builtin_shufflevector(low01, low23, 0, 1, 8, 9, 4, 5, 12, 13);
    p[1] = __builtin_shufflevector(low01, low23, 2, 3, 10, 11, 6, 7, 14, 15);
    p[2] = __builtin_shufflevector(high01, high23, 0, 1, 8, 9, 4, 5, 12, 13);
    p[3] = __builtin_shufflevector(high01, high23, 2, 3, 10, 11, 6, 7, 14, 15);
}

}  // namespace lanes

// The x half of the B-spline lookups of eight lanes over runs of lattice rows
// whose first cell is first (see fillCellRun): where each lane's cell i - 1
// lies in a run, modulo the period 65536 of the reduced cells (inside the run
// by the caller's construction), and the weights of fx. The lanes' cells move
// one way across the lanes, as those of consecutive pixels do.
struct BSplineRunColumns {
    lanes::RunReader reader;
    lanes::BSplineWeights weights;
};

inline BSplineRunColumns bsplineRunColumns(lanes::F32 x, uint32_t first) {
    const lanes::Cells cells = lanes::cellsOf(lanes::reduceLatticePeriod(x));
    return BSplineRunColumns{lanes::runReader((lanes::bitsOf(cells.cell) - (first + 1u)) & 0xFFFFu),
                             lanes::bsplineWeights(cells.fraction)};
}

// The row blend R(jj) of eight lanes (step 3 of the lookup) from the run of
// lattice row jj: run[k] = L(first + k, jj). Every run may be read up to 8
// entries past the cells it holds (which are never used), so the storage behind
// it must hold them.
inline lanes::F32 bsplineRowBlend(const BSplineRunColumns &columns, const float *run) {
    lanes::F32 p[4];
    lanes::readRun(columns.reader, run, p);
    return lanes::bsplineApply(columns.weights, p[0], p[1], p[2], p[3]);
}

// fractalBSpline for eight x on one row: rows[octave] holds what the lookups of
// the octave take from its y (y times 1.713 once per octave, in f32, as
// fractalSum scales it). The x side and the sum are fractalSum's steps.
template <int32_t kOctaves, class Row>
inline lanes::F32 fractalBSplineAlongRow(lanes::F32 x, const Row (&rows)[kOctaves],
                                         const Lattice &lattice) {
    lanes::F32 sum{};
    lanes::F32 a = x;
    float amplitude = kFirstOctaveWeight;
    for (int32_t octave = 0; octave < kOctaves; ++octave) {
        a = a * kOctaveScale;
        sum = sum + lookupAt(BSplineLookup{}, a, rows[octave], lattice) * amplitude;
        amplitude = amplitude * kOctaveWeight;
    }
    return sum;
}

// What the lookups of one octave in a row of a strip of pixels take from the row
// blends kept for the strip: blends[r] + 8 g holds R(j - 1 + r) (step 3 of the
// lookup) for the eight lanes of the strip's group g, and weights are those of fy.
struct BSplineRowBlends {
    const float *blends[4];
    BSplineWeights weights;
};

// fractalBSpline for the eight lanes of group g of a strip, from the octaves'
// row blends: the column blend of each lookup (step 4) and fractalSum's sum.
template <int32_t kOctaves>
inline lanes::F32 fractalBSplineFromBlends(int32_t group,
                                           const BSplineRowBlends (&octaves)[kOctaves]) {
    lanes::F32 sum{};
    float amplitude = kFirstOctaveWeight;
    for (int32_t octave = 0; octave < kOctaves; ++octave) {
        const BSplineRowBlends &rows = octaves[octave];
        const int32_t at = group * lanes::kLanes;
        const lanes::F32 lookup =
            lanes::bsplineApply(rows.weights, lanes::loadEntries(rows.blends[0] + at),
                                lanes::loadEntries(rows.blends[1] + at),
                                lanes::loadEntries(rows.blends[2] + at),
                                lanes::loadEntries(rows.blends[3] + at));
        sum = sum + lookup * amplitude;
        amplitude = amplitude * kOctaveWeight;
    }
    return sum;
}

// The rows of fractalBSplineAlongRow for the y of a row of pixels.
template <int32_t kOctaves>
inline void bsplineRows(float y, BSplineRow (&rows)[kOctaves]) {
    float b = y;
    for (int32_t octave = 0; octave < kOctaves; ++octave) {
        b = b * kOctaveScale;
        rows[octave] = bsplineRow(b);
    }
}

}  // namespace vozezuva::render

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES
