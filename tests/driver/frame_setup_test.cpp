// The render driver's arithmetic on its own: amounts, grain radius, the speed
// integral, the phase split, time keys and the smooth-noise lattice moment, to
// the exact f32 bits.
#include "render/frame_setup.h"

#include "render/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vozezuva::render {
namespace {

constexpr uint32_t kKeyTop = 36744552;

struct AmountCase {
    const char *name;
    bool fixedPoint;
    int32_t noiseType;
    StrengthValues values;
    double g;
    NoiseAmounts expected;
};

class AmountsTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountsTest, ScalesByVariantAndGrain) {
    const AmountCase &c = GetParam();
    const NoiseAmounts a = noiseAmounts(c.values, c.fixedPoint, c.noiseType, c.g);
    EXPECT_EQ(a.hue, c.expected.hue);
    EXPECT_EQ(a.lightness, c.expected.lightness);
    EXPECT_EQ(a.saturation, c.expected.saturation);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, AmountsTest,
    ::testing::Values(
        // 100 % is a whole turn of hue and 1.0 of lightness or saturation in both variants.
        AmountCase{"FixedFull", true, 1, {65536, 32768, 65536}, 1.0, {360.0f, 0.5f, 1.0f}},
        AmountCase{"FloatFull", false, 2, {100.0, 50.0, 100.0}, 1.0, {360.0f, 0.5f, 1.0f}},
        AmountCase{"FloatTenfold", false, 1, {1000.0, 0.0, 1.0}, 1.0, {3600.0f, 0.0f, 0.01f}},
        // Grain at g = 1: every amount times 1.2 / 127.5 (3.3882353 and 0.0094117643).
        AmountCase{"GrainFixed", true, 3, {65536, 65536, 0}, 1.0,
                   {0x1.b1b1b2p+1f, 0x1.34679ap-7f, 0.0f}},
        // The smooth kinds keep the plain scale.
        AmountCase{"SmoothFixed", true, 6, {65536, 0, 0}, 4.0, {360.0f, 0.0f, 0.0f}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DriverAmounts, NanCountsAsNotZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(noiseAmounts({0, 0, 0}, false, 1, 1.0).allZero());
    EXPECT_TRUE(noiseAmounts({-0.0, 0, 0}, false, 1, 1.0).allZero());
    EXPECT_FALSE(noiseAmounts({nan, 0, 0}, false, 1, 1.0).allZero());
}

TEST(DriverGrainRadius, FollowsDownsampleAndGrainSize) {
    EXPECT_EQ(grainRadius({1, 1}, 0x10000), 1.0);
    EXPECT_EQ(grainRadius({1, 2}, 0x10000), 0.5);
    EXPECT_EQ(grainRadius({1, 4}, 0xA0000), 2.5);
    // A zero denominator reads as full resolution instead of dividing by zero.
    EXPECT_EQ(grainRadius({1, 0}, 0x20000), 2.0);
    EXPECT_EQ(grainRadius({-3, 0}, 0x20000), 2.0);
}

TEST(DriverStep, PrefersLocalThenGlobalStep) {
    EXPECT_EQ(frameStep(5, 7), 5);
    EXPECT_EQ(frameStep(0, 7), 7);
    EXPECT_EQ(frameStep(-1, 7), 7);
    EXPECT_EQ(frameStep(0, 0), 0);
    EXPECT_EQ(frameStep(-3, -2), 0);
}

// Records where the speed was read.
struct SpeedTrace {
    std::vector<int32_t> times;
    double constant = 24.0;
    SpeedAt source() {
        return [this](int32_t t) {
            times.push_back(t);
            return constant;
        };
    }
};

TEST(DriverPhase, ConstantSpeedIsSpeedTimesSeconds) {
    SpeedTrace trace;
    EXPECT_EQ(integratePhase(24, 1, 24, trace.source()), 24.0);
    // The current frame's start first, then every whole frame in order.
    std::vector<int32_t> expected{24};
    for (int32_t i = 0; i < 24; ++i) expected.push_back(i);
    EXPECT_EQ(trace.times, expected);

    SpeedTrace ntsc;
    ntsc.constant = 30.0;
    // Ten frames at 24000/1001 and half a frame: 30 * 10.5 * 1001 / 24000.
    const double p = integratePhase(10 * 1001 + 500, 1001, 24000, ntsc.source());
    EXPECT_NEAR(p, 30.0 * (10.0 + 500.0 / 1001.0) * 1001.0 / 24000.0, 1e-12);
    EXPECT_EQ(ntsc.times.size(), 11u);
}

TEST(DriverPhase, AnimatedSpeedIsSampledAtFrameStarts) {
    // Speed 2^-16 * t: the sum of 0..n-1 plus the passed part of frame n.
    const SpeedAt ramp = [](int32_t t) { return static_cast<double>(t); };
    EXPECT_EQ(integratePhase(4, 1, 1, ramp), 0.0 + 1 + 2 + 3);
    EXPECT_EQ(integratePhase(9, 2, 2, ramp), 2.0 * (8.0 * 0.5 + 0 + 2 + 4 + 6) / 2.0);
}

TEST(DriverPhase, NegativeTimeStaysWithinOneFrameOfZero) {
    SpeedTrace trace;
    // n = -2, rem = -1: only the speed at -4 times -1/2, and no loop.
    EXPECT_EQ(integratePhase(-5, 2, 24, trace.source()), 2.0 * (24.0 * -0.5) / 24.0);
    EXPECT_EQ(trace.times, std::vector<int32_t>{-4});
}

TEST(DriverPhaseSplit, TimeZeroWrapsTheKeyOfStepMinusOne) {
    const PhaseSplit s = splitPhase(0.0);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.fraction, 0.0f);
    EXPECT_EQ(s.timeKeys, (std::array<uint32_t, 4>{kKeyTop - 13793, 0, 13793, 27586}));
}

TEST(DriverPhaseSplit, WholeNegativeAndRoundingPhases) {
    EXPECT_EQ(splitPhase(24.0).step, 24);
    EXPECT_EQ(splitPhase(24.0).fraction, 0.0f);

    const PhaseSplit negative = splitPhase(-0.25);
    EXPECT_EQ(negative.step, -1);
    EXPECT_EQ(negative.fraction, 0.75f);
    EXPECT_EQ(negative.timeKeys, (std::array<uint32_t, 4>{kKeyTop - 2 * 13793, kKeyTop - 13793, 0, 13793}));

    EXPECT_EQ(splitPhase(-3.0).step, -3);
    EXPECT_EQ(splitPhase(-3.0).fraction, 0.0f);

    // Just below a whole step the fraction rounds up to 1.0 in f32.
    const PhaseSplit top = splitPhase(1.0 - std::ldexp(1.0, -30));
    EXPECT_EQ(top.step, 0);
    EXPECT_EQ(top.fraction, 1.0f);
}

TEST(DriverPhaseSplit, NonFinitePhaseCountsAsZero) {
    for (double p : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        const PhaseSplit s = splitPhase(p);
        EXPECT_EQ(s.fraction, 0.0f);
        EXPECT_EQ(s.timeKeys, splitPhase(0.0).timeKeys);
    }
}

// The keys as first defined: k * 13793 (in double, truncated), then each of
// b - 13793 .. b + 27586 reduced modulo 36744552 and made non-negative. Only
// defined while those sums fit in 32 bits; computed in 64 bits here.
std::array<uint32_t, 4> literalKeys(int32_t k) {
    const auto b = static_cast<int64_t>(static_cast<double>(k) * 13793.0);
    std::array<uint32_t, 4> keys{};
    for (int j = 0; j < 4; ++j) {
        int64_t v = (b + (j - 1) * 13793) % kKeyTop;
        if (v < 0) v += kKeyTop;
        keys[static_cast<std::size_t>(j)] = static_cast<uint32_t>(v);
    }
    return keys;
}

TEST(DriverTimeKeys, MatchTheFirstDefinitionInsideTheSigned32BitRange) {
    // Largest |k| for which b - 13793 and b + 27586 both fit in int32.
    const int32_t limit = (INT32_MAX - 27586) / 13793;
    for (int32_t k = -limit; k <= limit; k += 997) EXPECT_EQ(timeKeysForStep(k), literalKeys(k)) << k;
    for (int32_t k : {-limit, -limit + 1, -1, 0, 1, 2663, 2664, limit - 1, limit}) {
        EXPECT_EQ(timeKeysForStep(k), literalKeys(k)) << k;
    }
}

TEST(DriverTimeKeys, RepeatEvery2664StepsBeyondTheSigned32BitRange) {
    for (int64_t k : {int64_t{155700}, int64_t{1000000}, int64_t{1} << 31, -(int64_t{1} << 40)}) {
        const std::array<uint32_t, 4> keys = timeKeysForStep(k);
        for (int j = 0; j < 4; ++j) {
            int64_t m = (k + j - 1) % 2664;
            if (m < 0) m += 2664;
            EXPECT_EQ(keys[static_cast<std::size_t>(j)], static_cast<uint32_t>(13793 * m)) << k;
        }
    }
    // Phases far past the 32-bit range split without undefined behaviour.
    const PhaseSplit far = splitPhase(1e12 + 0.5);
    EXPECT_EQ(far.fraction, 0.5f);
    EXPECT_EQ(far.timeKeys, timeKeysForStep(static_cast<int64_t>(1e12)));
}

TEST(DriverLatticeMoment, SplitsTheSpeedIntoStepsOf90) {
    const LatticeMoment at24 = latticeMoment(0x180000);
    EXPECT_EQ(at24.seed, 0u);
    EXPECT_EQ(at24.fraction, static_cast<float>(24.0 / 90.0));

    const LatticeMoment at100 = latticeMoment(0x640000);
    EXPECT_EQ(at100.seed, 0x5A0000u);
    EXPECT_EQ(at100.fraction, static_cast<float>(10.0 / 90.0));

    const LatticeMoment at200 = latticeMoment(0xC80000);
    EXPECT_EQ(at200.seed, 2u * 0x5A0000u);
    EXPECT_EQ(at200.fraction, static_cast<float>(20.0 / 90.0));
}

TEST(DriverLatticeMoment, AnyStoredValueGivesASeedInRange) {
    for (int32_t v : {INT32_MIN, -0x5A0000, -1, INT32_MAX}) {
        const LatticeMoment m = latticeMoment(v);
        EXPECT_LT(m.seed, 2123366400u) << v;
        EXPECT_TRUE(std::isfinite(m.fraction)) << v;
    }
    // -90.0 is exactly one step below zero: 360 steps minus one.
    EXPECT_EQ(latticeMoment(-0x5A0000).seed, 2123366400u - 0x5A0000u);
    EXPECT_EQ(latticeMoment(-0x5A0000).fraction, 0.0f);
}

TEST(DriverLatticeScale, IsOneOverTwoGPlusOne) {
    EXPECT_EQ(latticeScale(1.0), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(latticeScale(0.0), 1.0f);
    EXPECT_EQ(latticeScale(0.5), 0.5f);
}

FrameInputs renderable(int32_t noiseType) {
    FrameInputs in;
    in.noiseType = noiseType;
    in.strengths = {100.0, 0.0, 0.0};
    in.currentTime = 48;
    in.timeStep = 1;
    in.localTimeStep = 1;
    in.timeScale = 24;
    in.speedValue = 0x180000;
    return in;
}

TEST(DriverPlan, CopiesWhenThereIsNothingToDo) {
    NoiseContext context;
    SpeedTrace trace;
    FrameInputs zero = renderable(1);
    zero.strengths = {0.0, 0.0, 0.0};
    for (int32_t type : {0, 1, 3, 7, 8}) {
        zero.noiseType = type;
        EXPECT_EQ(planFrame(zero, trace.source(), context), FramePlan::CopyInput) << type;
    }
    FrameInputs noStep = renderable(2);
    noStep.timeStep = 0;
    noStep.localTimeStep = -1;
    EXPECT_EQ(planFrame(noStep, trace.source(), context), FramePlan::CopyInput);
    FrameInputs noScale = renderable(2);
    noScale.timeScale = 0;
    EXPECT_EQ(planFrame(noScale, trace.source(), context), FramePlan::CopyInput);
    // None of these read the speed.
    EXPECT_TRUE(trace.times.empty());
}

TEST(DriverPlan, SkipsUnknownNoiseTypesAndFillsTheContextOtherwise) {
    NoiseContext context;
    SpeedTrace trace;
    EXPECT_EQ(planFrame(renderable(0), trace.source(), context), FramePlan::Skip);
    EXPECT_EQ(planFrame(renderable(8), trace.source(), context), FramePlan::Skip);

    EXPECT_EQ(planFrame(renderable(1), trace.source(), context), FramePlan::Render);
    EXPECT_EQ(context.hueAmount, 360.0f);
    EXPECT_EQ(context.pixelSeed, kPixelSeed);
    EXPECT_EQ(context.phaseFraction, 0.0f);  // 24 per second for two seconds
    EXPECT_EQ(context.timeKeys, timeKeysForStep(48));

    FrameInputs smooth = renderable(4);
    smooth.grainSize = 0x10000;
    EXPECT_EQ(planFrame(smooth, trace.source(), context), FramePlan::Render);
    EXPECT_EQ(context.latticeScale, static_cast<float>(1.0 / 3.0));
    Lattice expected{};
    buildLattice(0, kLatticeStep, static_cast<float>(24.0 / 90.0), expected);
    EXPECT_EQ(context.lattice, expected);
}

}  // namespace
}  // namespace vozezuva::render
