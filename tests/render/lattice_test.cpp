// The lattice, its lookups and octave sums: the values the smooth-noise bytes
// rest on, checked exactly wherever the arithmetic is exact.
#pragma GCC diagnostic ignored "-Wpsabi"  // eight-lane vectors passed between test helpers

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "render/fractal.h"
#include "render/lattice.h"
#include "render/lattice_lanes.h"
#include "render/lattice_lookup.h"

namespace vozezuva::render {
namespace {

// Distinct multiples of 2^-11 in [-1, 1): every weighted mix of two entries by
// the weights below is exact in f32, so lookups can be compared with ==.
Lattice dyadicLattice() {
    Lattice lattice{};
    for (uint32_t n = 0; n < lattice.size(); ++n)
        lattice[n] = static_cast<float>(static_cast<int32_t>((n * 37u) % 4096u) - 2048) / 2048.0f;
    return lattice;
}

float entry(const Lattice &lattice, int32_t i, int32_t j) {
    return lattice[static_cast<std::size_t>(latticeIndex(i, j))];
}

TEST(BSplineBlend, FourEqualValuesGiveOnePointTwoTimesTheValue) {
    for (float c : {1.0f, -0.5f, 0.8125f, -1.0f, 0.123f})
        for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f})
            EXPECT_FLOAT_EQ(bsplineBlend(c, c, c, c, t), 1.2f * c) << "c " << c << " t " << t;
}

TEST(BSplineBlend, EndsOfTheSegment) {
    // Dyadic control values: the weighted sums are exact, only the final 0.2 rounds.
    const float p0 = 0.5f, p1 = -0.25f, p2 = 0.75f, p3 = 0.125f;
    EXPECT_EQ(bsplineBlend(p0, p1, p2, p3, 0.0f), static_cast<float>(0.2 * (p0 + 4.0 * p1 + p2)));
    EXPECT_EQ(bsplineBlend(p0, p1, p2, p3, 1.0f), static_cast<float>(0.2 * (p1 + 4.0 * p2 + p3)));
}

TEST(LatticeIndex, Examples) {
    struct Case {
        int32_t i, j, index;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 64}, {0, 1, 1}, {64, 0, 1}, {-1, 0, 4095},
        {0, 64, 64},   // bits 6-11 of j pick the row
        {-64, 0, 63},  // the shift of a negative coordinate fills with ones
        {-1, -1, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(latticeIndex(c.i, c.j), c.index) << c.i << ", " << c.j;
}

TEST(LatticeIndex, IsTheXorOfOnePartPerCoordinate) {
    for (int32_t i = -4100; i <= 4100; i += 7)
        for (int32_t j = -4100; j <= 4100; j += 11)
            ASSERT_EQ(static_cast<int32_t>(indexPartOfI(static_cast<uint32_t>(i)) ^
                                           indexPartOfJ(static_cast<uint32_t>(j))),
                      latticeIndex(i, j))
                << i << ", " << j;
}

TEST(LatticeIndex, RepeatsEvery4096AlongEachAxis) {
    for (int32_t i : {-5000, -4097, -65, -1, 0, 5, 63, 64, 100, 4095, 123456})
        for (int32_t j : {-4096, -70, -1, 0, 1, 64, 777, 4000}) {
            const int32_t index = latticeIndex(i, j);
            EXPECT_EQ(latticeIndex(i + 4096, j), index) << i << ", " << j;
            EXPECT_EQ(latticeIndex(i, j + 4096), index) << i << ", " << j;
            EXPECT_GE(index, 0);
            EXPECT_LT(index, 4096);
        }
}

TEST(FloorWhole, Examples) {
    struct Case {
        double value, floor;
    };
    const Case cases[] = {{-2.5, -3.0}, {-3.0, -3.0}, {2.9, 2.0}, {0.0, 0.0}, {-0.0, 0.0},
                          {-1e-9, -1.0}, {2147483647.0, 2147483647.0}};
    for (const Case &c : cases) EXPECT_EQ(floorWhole(c.value), c.floor) << c.value;
}

TEST(FloorWhole, DefinedOutsideTheIntegerRange) {
    // No caller goes there; the result only has to be defined (the sanitizer
    // build checks that no conversion overflows).
    EXPECT_EQ(floorWhole(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_TRUE(std::isfinite(floorWhole(-1e300)));
    EXPECT_TRUE(std::isfinite(floorWhole(1e300)));
    EXPECT_TRUE(std::isfinite(floorWhole(-std::numeric_limits<double>::infinity())));
}

TEST(CellFloor, NegativeCoordinatesFallIntoTheCellBelow) {
    EXPECT_EQ(cellFloor(-0.25), -1);
    EXPECT_EQ(cellFloor(-3.0), -3);
    EXPECT_EQ(cellFloor(2.75), 2);
    const Lattice lattice = dyadicLattice();
    // x = -0.25 lies in cell -1 with fraction 0.75.
    EXPECT_EQ(latticeBilinear(-0.25f, 0.0f, lattice),
              0.75f * entry(lattice, 0, 0) + 0.25f * entry(lattice, -1, 0));
}

struct LatticePoint {
    int32_t i, j;
};
const LatticePoint kPoints[] = {{0, 0}, {1, 0}, {0, 1}, {5, 9}, {63, 63}, {64, 0},
                                {-1, 0}, {-1, -1}, {-100, 37}, {4095, -4096}, {70000, -3}};

TEST(LatticeLookup, TwoByTwoLookupsReturnTheEntryAtWholePoints) {
    const Lattice lattice = dyadicLattice();
    for (const LatticePoint &p : kPoints) {
        const float x = static_cast<float>(p.i), y = static_cast<float>(p.j);
        EXPECT_EQ(latticeBilinear(x, y, lattice), entry(lattice, p.i, p.j)) << p.i << ", " << p.j;
        EXPECT_EQ(latticeSmoothstep(x, y, lattice), entry(lattice, p.i, p.j)) << p.i << ", " << p.j;
    }
}

// At a fraction along one axis the two lookups weigh the far entry by fx (bilinear)
// or S(fx) (smoothstep): S(0.25) = 5/32, S(0.5) = 1/2.
TEST(LatticeLookup, WeightsAtFractionsAlongEachAxis) {
    using LookupFn = float (*)(float, float, const Lattice &);
    struct Case {
        const char *name;
        LookupFn lookup;
        float fraction;
        double weight;  // of the far entry
    };
    const Case cases[] = {
        {"bilinear 0.5", latticeBilinear, 0.5f, 0.5},
        {"bilinear 0.25", latticeBilinear, 0.25f, 0.25},
        {"smoothstep 0.25", latticeSmoothstep, 0.25f, 5.0 / 32.0},
        {"smoothstep 0.5", latticeSmoothstep, 0.5f, 0.5},
        {"smoothstep 0.75", latticeSmoothstep, 0.75f, 27.0 / 32.0},
    };
    const Lattice lattice = dyadicLattice();
    for (const Case &c : cases)
        for (const LatticePoint &p : kPoints) {
            const float x = static_cast<float>(p.i), y = static_cast<float>(p.j);
            const double here = entry(lattice, p.i, p.j);
            const double right = entry(lattice, p.i + 1, p.j);
            const double below = entry(lattice, p.i, p.j + 1);
            EXPECT_EQ(c.lookup(x + c.fraction, y, lattice),
                      static_cast<float>((1.0 - c.weight) * here + c.weight * right))
                << c.name << " along x at " << p.i << ", " << p.j;
            EXPECT_EQ(c.lookup(x, y + c.fraction, lattice),
                      static_cast<float>((1.0 - c.weight) * here + c.weight * below))
                << c.name << " along y at " << p.i << ", " << p.j;
        }
}

TEST(LatticeLookup, BSplineOfAConstantLatticeIsOnePointFourFourTimesIt) {
    Lattice lattice;
    lattice.fill(0.5f);
    for (float x : {0.0f, 0.3f, -7.75f, 1000.5f})
        EXPECT_FLOAT_EQ(latticeBSpline(x, 2.25f, lattice), 1.44f * 0.5f) << x;
}

TEST(LatticeLookup, BSplineRepeatsEvery65536) {
    const Lattice lattice = dyadicLattice();
    // Points whose shifted coordinates are exact in f32, so the results must match bit for bit.
    const float points[][2] = {{3.25f, 7.5f}, {-10.125f, 2.0f}, {100.75f, -3.5f}, {0.0f, 0.0f}};
    for (const auto &p : points) {
        const float here = latticeBSpline(p[0], p[1], lattice);
        EXPECT_EQ(latticeBSpline(p[0] + 65536.0f, p[1], lattice), here) << p[0] << ", " << p[1];
        EXPECT_EQ(latticeBSpline(p[0], p[1] + 65536.0f, lattice), here) << p[0] << ", " << p[1];
        EXPECT_EQ(latticeBSpline(p[0] - 65536.0f, p[1] - 131072.0f, lattice), here);
    }
}

TEST(LatticeLookup, BSplineTakesAnyFiniteCoordinate) {
    const Lattice lattice = dyadicLattice();
    // Far beyond the 32-bit quotient of the reduction: the exact remainder is used.
    for (float x : {1e30f, -1e30f, 3.0e38f}) {
        const float reduced = static_cast<float>(std::fmod(static_cast<double>(x), 65536.0) +
                                                 (x < 0.0f ? 65536.0 : 0.0));
        EXPECT_EQ(latticeBSpline(x, 1.5f, lattice), latticeBSpline(reduced, 1.5f, lattice)) << x;
    }
    // Not finite: no value to speak of, but defined (NaN, no trap, no UB).
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(latticeBSpline(inf, 0.0f, lattice)));
    EXPECT_TRUE(std::isnan(latticeBSpline(0.0f, std::nanf(""), lattice)));
    EXPECT_TRUE(std::isnan(latticeBilinear(std::nanf(""), 0.0f, lattice)));
    EXPECT_TRUE(std::isnan(latticeSmoothstep(0.0f, std::nanf(""), lattice)));
}

using FractalFn = float (*)(float, float, int32_t, const Lattice &);
using LookupFn = float (*)(float, float, const Lattice &);
struct FractalCase {
    const char *name;
    FractalFn fractal;
    LookupFn lookup;
    bool rotated;
};
const FractalCase kFractals[] = {
    {"bilinear", fractalBilinear, latticeBilinear, true},
    {"smoothstep", fractalSmoothstep, latticeSmoothstep, true},
    {"bspline", fractalBSpline, latticeBSpline, false},
};
const float kSamplePoints[][2] = {{0.0f, 0.0f}, {0.3f, -0.7f}, {-5.5f, 12.25f}, {40.1f, 3.9f}};

TEST(OctaveSum, NoOctavesGiveZero) {
    const Lattice lattice = dyadicLattice();
    for (const FractalCase &f : kFractals)
        for (int32_t octaves : {0, -1, std::numeric_limits<int32_t>::min()})
            EXPECT_EQ(f.fractal(1.3f, -2.1f, octaves, lattice), 0.0f) << f.name << " " << octaves;
}

TEST(OctaveSum, OneOctaveIsHalfTheLookupAtScaledCoordinates) {
    const Lattice lattice = dyadicLattice();
    for (const FractalCase &f : kFractals)
        for (const auto &p : kSamplePoints) {
            const float a = f.rotated ? p[0] - p[1] : p[0];
            const float b = f.rotated ? p[0] + p[1] : p[1];
            EXPECT_EQ(f.fractal(p[0], p[1], 1, lattice),
                      0.5f * f.lookup(a * 1.713f, b * 1.713f, lattice))
                << f.name << " at " << p[0] << ", " << p[1];
        }
}

TEST(OctaveSum, EachOctaveAddsOneTermToThePrefix) {
    // The third octave samples at three times scaled coordinates with weight
    // 0.5 * 0.693^2, each carried by f32 multiplications.
    const Lattice lattice = dyadicLattice();
    for (const FractalCase &f : kFractals)
        for (const auto &p : kSamplePoints) {
            float a = f.rotated ? p[0] - p[1] : p[0];
            float b = f.rotated ? p[0] + p[1] : p[1];
            a = a * 1.713f * 1.713f * 1.713f;
            b = b * 1.713f * 1.713f * 1.713f;
            const float weight = 0.5f * 0.693f * 0.693f;
            EXPECT_EQ(f.fractal(p[0], p[1], 3, lattice),
                      f.fractal(p[0], p[1], 2, lattice) + f.lookup(a, b, lattice) * weight)
                << f.name << " at " << p[0] << ", " << p[1];
        }
}

TEST(LatticeStreams, KeyStreamsStartAtTheBaseMinusKeyTimesStride) {
    EXPECT_EQ(keyStreamStart(0), 0xC21F1C8Au);
    EXPECT_EQ(keyStreamStart(1), 0x95FB7483u);
    EXPECT_EQ(keyStreamStart(0xFFFFFFFFu), 0xEE42C491u);  // key -1 wraps
}

TEST(LatticeStreams, ReadsAreFifteenBitStepsFromMinusOne) {
    // State 0 advances to 12345, whose top bits are all 0: the lowest value, -1.
    EXPECT_EQ(LatticeStream(0).next(), -1.0f);
    // The phase-offset stream's first read: state 0x8C253F4A, q = 0x0C25.
    EXPECT_EQ(LatticeStream(kPhaseOffsetStreamStart).next(), -0.81024169921875f);
}

// A lattice built from the definition: entry n is the B-spline through the n-th
// reads of the six key streams, at the n-th read of the phase-offset stream plus
// the fraction. The phase-offset stream starts at the same state in every build.
Lattice referenceLattice(uint32_t seed, uint32_t step, float fraction) {
    LatticeStream keys[6] = {
        LatticeStream(keyStreamStart(seed - 2u * step)), LatticeStream(keyStreamStart(seed - step)),
        LatticeStream(keyStreamStart(seed)), LatticeStream(keyStreamStart(seed + step)),
        LatticeStream(keyStreamStart(seed + 2u * step)), LatticeStream(keyStreamStart(seed + 3u * step))};
    LatticeStream offsets(12356789u);
    Lattice lattice{};
    for (float &value : lattice) {
        float c[6];
        for (int k = 0; k < 6; ++k) c[k] = keys[k].next();
        const float o = offsets.next() + fraction;
        if (o < 0.0f)
            value = bsplineBlend(c[0], c[1], c[2], c[3], static_cast<float>(o + 1.0));
        else if (o > 1.0f)
            value = bsplineBlend(c[2], c[3], c[4], c[5], static_cast<float>(o - 1.0));
        else
            value = bsplineBlend(c[1], c[2], c[3], c[4], o);
    }
    return lattice;
}

struct BuildCase {
    uint32_t seed, step;
    float fraction;
};
const BuildCase kBuilds[] = {
    {0, 0x5A0000, 0.0f},          {0x5A0000, 0x5A0000, 10.0f / 90.0f},
    {0, 0x5A0000, 24.0f / 90.0f}, {0xFFFFFFF0u, 0x5A0000, 0.999f},  // keys wrap
    {12345, 0x80000000u, 1.0f},   {7, 0, 0.5f},
};

TEST(BuildLattice, FollowsTheKeyAndPhaseOffsetStreams) {
    for (const BuildCase &c : kBuilds) {
        Lattice built;
        buildLattice(c.seed, c.step, c.fraction, built);
        EXPECT_EQ(built, referenceLattice(c.seed, c.step, c.fraction))
            << c.seed << " " << c.step << " " << c.fraction;
        for (float v : built) ASSERT_LE(std::fabs(v), 1.2f);
    }
}

TEST(BuildLattice, EndOfOneStepIsTheStartOfTheNext) {
    for (const BuildCase &c : kBuilds) {
        Lattice end, start;
        buildLattice(c.seed, c.step, 1.0f, end);
        buildLattice(c.seed + c.step, c.step, 0.0f, start);
        EXPECT_EQ(end, start) << c.seed << " " << c.step;
    }
}

TEST(BuildLattice, SameArgumentsSameLattice) {
    Lattice first, second;
    first.fill(7.0f);
    second.fill(-7.0f);  // every entry is written, whatever was there
    buildLattice(99, 0x5A0000, 0.375f, first);
    buildLattice(99, 0x5A0000, 0.375f, second);
    EXPECT_EQ(first, second);
}

#if VOZEZUVA_PIXEL_LANES

// --- Eight coordinates at once against the plain lookups --------------------

// Coordinates across the lanes' domain: cell edges and their neighbours, -0,
// negative fractions, multiples of the 65536 period and values near 2^30.
std::vector<float> laneCoordinates() {
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, -0.25f,
                                 63.999996f, 64.0f, -64.0f, 4095.75f, -4096.0f, 65535.996f,
                                 65536.0f, -65536.0f, 131072.5f, -131071.25f, 1e-30f, -1e-30f,
                                 1073741760.0f, -1073741760.0f, 123456.789f, -98765.4321f};
    uint32_t state = 2024;
    for (int n = 0; n < 200; ++n) {
        state = state * 1103515245u + 12345u;
        const float unit = static_cast<float>(state >> 8) / 16777216.0f;  // [0, 1)
        const float magnitude = n < 100 ? 200.0f : 3.0e6f;
        values.push_back((unit - 0.5f) * magnitude);
        values.push_back(std::nextafter(std::floor(values.back()), 0.0f));
    }
    return values;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Applies a lane function to the coordinates eight at a time, built for AVX2
// with everything inlined, as the kernel runs it; vectors never cross into code
// built without AVX.
template <class LanesFn>
[[gnu::target("avx2"), gnu::flatten]] void applyLanes(const float *xs, const float *ys, size_t count,
                                                      float *results, LanesFn lanesFn) {
    for (size_t first = 0; first + lanes::kLanes <= count; first += lanes::kLanes) {
        lanes::F32 x, y;
        std::memcpy(&x, xs + first, sizeof x);
        std::memcpy(&y, ys + first, sizeof y);
        const lanes::F32 result = lanesFn(x, y);
        std::memcpy(results + first, &result, sizeof result);
    }
}

// Compares every lane with the plain result, for x from the coordinate list and
// y from rotations of it.
template <class LanesFn, class PlainFn>
void expectLanesMatchPlain(const char *name, LanesFn lanesFn, PlainFn plainFn) {
    const std::vector<float> xs = laneCoordinates();
    const size_t count = xs.size() - xs.size() % lanes::kLanes;
    for (size_t shift : {size_t{0}, size_t{3}, size_t{17}}) {
        std::vector<float> ys(count), results(count);
        for (size_t n = 0; n < count; ++n) ys[n] = xs[(n + shift) % xs.size()];
        applyLanes(xs.data(), ys.data(), count, results.data(), lanesFn);
        for (size_t n = 0; n < count; ++n)
            ASSERT_EQ(bitsOf(results[n]), bitsOf(plainFn(xs[n], ys[n])))
                << name << " at " << xs[n] << ", " << ys[n];
    }
}

TEST(LatticeLanes, LookupsGiveThePlainBits) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain lookups only";
    Lattice lattice;
    buildLattice(0x5A0000u, 0x5A0000u, 0.3f, lattice);
    expectLanesMatchPlain(
        "bilinear", [&](lanes::F32 x, lanes::F32 y) { return lookupAt(BilinearLookup{}, x, y, lattice); },
        [&](float x, float y) { return latticeBilinear(x, y, lattice); });
    expectLanesMatchPlain(
        "smoothstep", [&](lanes::F32 x, lanes::F32 y) { return lookupAt(SmoothstepLookup{}, x, y, lattice); },
        [&](float x, float y) { return latticeSmoothstep(x, y, lattice); });
    expectLanesMatchPlain(
        "bspline", [&](lanes::F32 x, lanes::F32 y) { return lookupAt(BSplineLookup{}, x, y, lattice); },
        [&](float x, float y) { return latticeBSpline(x, y, lattice); });
}

TEST(LatticeLanes, OctaveSumsGiveThePlainBits) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain lookups only";
    Lattice lattice;
    buildLattice(7u, 0x5A0000u, 0.9f, lattice);
    // Scaled down so that the third octave (about 5 times, rotated twice more) stays in the domain.
    const auto scaled = [](lanes::F32 v) { return v * 0.0625f; };
    expectLanesMatchPlain(
        "bilinear",
        [&](lanes::F32 x, lanes::F32 y) {
            return fractalSum<BilinearLookup, true>(scaled(x), scaled(y), 3, lattice);
        },
        [&](float x, float y) { return fractalBilinear(x * 0.0625f, y * 0.0625f, 3, lattice); });
    expectLanesMatchPlain(
        "smoothstep",
        [&](lanes::F32 x, lanes::F32 y) {
            return fractalSum<SmoothstepLookup, true>(scaled(x), scaled(y), 3, lattice);
        },
        [&](float x, float y) { return fractalSmoothstep(x * 0.0625f, y * 0.0625f, 3, lattice); });
    expectLanesMatchPlain(
        "bspline",
        [&](lanes::F32 x, lanes::F32 y) {
            return fractalSum<BSplineLookup, false>(scaled(x), scaled(y), 2, lattice);
        },
        [&](float x, float y) { return fractalBSpline(x * 0.0625f, y * 0.0625f, 2, lattice); });
}

// The factor 0.2 of every blend, in double and rounded back in the plain code,
// is an f32 division by 5 in the lanes: the same bits for every finite f32 (the
// argument is beside lanes::bsplineFactor; this checks all 2^32 bit patterns).
// Returns the number of finite inputs whose bits differ.
[[gnu::target("avx2"), gnu::flatten]] uint64_t bsplineFactorMismatches() {
    uint64_t mismatches = 0;
    const lanes::U32 step = lanes::broadcast<lanes::U32>(uint32_t{lanes::kLanes});
    lanes::U32 bits = {0, 1, 2, 3, 4, 5, 6, 7};
    for (uint64_t first = 0; first < (uint64_t{1} << 32); first += lanes::kLanes) {
        const lanes::F32 s = reinterpret_cast<lanes::F32>(bits);
        const lanes::F32 plain = lanes::narrow(lanes::widen(s) * 0.2);
        const lanes::U32 differs = reinterpret_cast<lanes::U32>(lanes::bsplineFactor(s)) !=
                                   reinterpret_cast<lanes::U32>(plain);
        const lanes::U32 finite = (bits & 0x7F800000u) != 0x7F800000u;
        const lanes::U32 counted = differs & finite & 1u;
        for (int lane = 0; lane < lanes::kLanes; ++lane) mismatches += counted[lane];
        bits = bits + step;
    }
    return mismatches;
}

TEST(LatticeLanes, BlendFactorIsTheDoubleProductForEveryFiniteFloat) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain lookups only";
    EXPECT_EQ(bsplineFactorMismatches(), 0u);
}

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace
}  // namespace vozezuva::render
