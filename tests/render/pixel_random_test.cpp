#include "render/pixel_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "time_zero_context.h"

namespace vozezuva::render {
namespace {

// Undoes coordHash step by step; that it exists is what makes the hash one to one.
uint32_t undoXorShift(uint32_t h, int shift) {
    uint32_t v = h;
    for (int i = 0; i < 32 / shift + 1; ++i) v = h ^ (v >> shift);
    return v;
}

uint32_t inverseOdd(uint32_t a) {  // multiplicative inverse mod 2^32 by Newton steps
    uint32_t x = a;
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}

uint32_t undoCoordHash(uint32_t h) {
    h = undoXorShift(h, 12);
    h *= inverseOdd(129u);
    h = undoXorShift(h, 2);
    h *= inverseOdd(1025u);
    h = undoXorShift(h, 9);
    h *= inverseOdd(17u);
    h = undoXorShift(h, 22);
    return (h - 0x221BC8B1u) * inverseOdd(0x15D289B1u);
}

TEST(CoordHash, PinnedValues) {
    const struct {
        uint32_t v, hash;
    } cases[] = {
        {0u, 0x3FC3F197u},          {1u, 0x925B42D8u},          {2u, 0xD923E258u},
        {0x80000000u, 0x5C47A6A6u}, {0xFFFFFFFFu, 0x60EA8426u},  // -1: the column left of the
                                                                 // origin
    };
    for (const auto &c : cases) EXPECT_EQ(coordHash(c.v), c.hash) << std::hex << c.v;
}

TEST(CoordHash, IsOneToOne) {
    // Around 0, around the signed wrap and at the top of the range: each hash
    // undoes to its argument, so no two differences can collide.
    for (uint32_t base : {0u, 0x7FFFF000u, 0xFFFFF000u}) {
        for (uint32_t i = 0; i < 0x2000u; ++i) {
            const uint32_t v = base + i;
            ASSERT_EQ(undoCoordHash(coordHash(v)), v) << std::hex << v;
        }
    }
}

TEST(LayerHash, RaisingTheOriginShiftsByOneIndexAndWraps) {
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t index, origin;
    } cases[] = {{0, 0}, {5, -3}, {100, 7}, {kMax - 1, kMin}, {0, kMax - 1}};
    for (const auto &c : cases) {
        // Column index + 1 at origin + 1 gets what column index had at origin.
        EXPECT_EQ(layerHash(c.index + 1, c.origin + 1), layerHash(c.index, c.origin));
    }
    EXPECT_EQ(layerHash(0, 1), coordHash(0xFFFFFFFFu));
    EXPECT_EQ(layerHash(kMax, kMin), coordHash(0xFFFFFFFFu));  // wraps, no overflow
}

TEST(SignedRead, MatchesTheSignedQuotient) {
    const struct {
        uint32_t state, signedQ, logicalQ;
    } cases[] = {
        {0x00000000u, 0, 0},           {0x00010000u, 1, 1},
        {0x12345678u, 0x1234, 0x1234},  // below 2^31: the same as the logical read
        {0x7FFFFFFFu, 32767, 32767},    // the largest state below 2^31
        {0x80000000u, 0, 0},           {0x80010000u, 1, 1},  // low 16 bits zero: no difference
        {0x80010001u, 2, 1},                                 // low bits set: one more
        {0xFFFF0001u, 0, 32767},                             // one more, wrapped
        {0xFFFFFFFFu, 0, 32767},                             // all bits set
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        EXPECT_EQ(signedRead(c.state), c.signedQ);
        EXPECT_EQ(logicalRead(c.state), c.logicalQ);
        // The read as the quotient of a signed division, for comparison.
        const int64_t asSigned =
            c.state < 0x80000000u ? int64_t(c.state) : int64_t(c.state) - (int64_t(1) << 32);
        EXPECT_EQ(static_cast<uint32_t>(asSigned / 65536) & 0x7FFFu, c.signedQ);
    }
}

TEST(NextNoise, ValuesAreQuantisedAndBelowOne) {
    float lowest = 1.0f;
    float highest = -1.0f;
    for (uint32_t seed = 0; seed < 64; ++seed) {
        PixelStream stream = pixelStream(seed * 0x9E3779B9u, coordHash(seed), coordHash(~seed));
        for (int i = 0; i < 4096; ++i) {
            const float v = nextNoise(stream);
            ASSERT_GE(v, -1.0f);
            ASSERT_LE(v, 1.0f - 0x1p-14f);
            const float steps = (v + 1.0f) * 16384.0f;
            ASSERT_EQ(steps, static_cast<float>(static_cast<int>(steps)));  // a multiple of 2^-14
            lowest = v < lowest ? v : lowest;
            highest = v > highest ? v : highest;
        }
    }
    EXPECT_EQ(lowest, -1.0f);
    EXPECT_EQ(highest, 1.0f - 0x1p-14f);
}

TEST(PixelStream, FirstValueFollowsTwoStepsFromTheMixedState) {
    // Seed 0, hashes 0: mixed state 12345, then two steps before the first read.
    EXPECT_EQ(mixSeed(0u, 0u, 0u), 12345u);
    PixelStream stream = pixelStream(0u, 0u, 0u);
    EXPECT_EQ(stream.state, 0xD3DC167Eu);
    EXPECT_EQ(nextNoise(stream), -0.390380859375f);  // q = 9988 of state 0xA70427DF
    EXPECT_EQ(stream.state, 0xA70427DFu);
    // The column hash enters before the step, the row hash after it.
    EXPECT_EQ(mixSeed(5u, 3u, 0u), 0x8AA606C7u);
    EXPECT_EQ(mixSeed(5u, 0u, 3u), 0x48DFB859u);
}

struct OffsetCase {
    float offset, phaseFraction;
    int lowerKey;  // index of key A in timeKeys; key B is the next one
    float weight;
};

void PrintTo(const OffsetCase &c, std::ostream *os) {
    *os << "r " << c.offset << ", fraction " << c.phaseFraction;
}

class BlendAtOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(BlendAtOffset, PicksThePairAroundThePixelsPhase) {
    const OffsetCase &c = GetParam();
    NoiseContext context = timeZeroContext();
    context.timeKeys = {10u, 20u, 30u, 40u};
    context.phaseFraction = c.phaseFraction;
    const TimeBlend blend = blendAtOffset(c.offset, context);
    EXPECT_EQ(blend.keyA, context.timeKeys[c.lowerKey]);
    EXPECT_EQ(blend.keyB, context.timeKeys[c.lowerKey + 1]);
    EXPECT_EQ(blend.weight, c.weight);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlendAtOffset,
    testing::Values(OffsetCase{-0.25f, 0.0f, 0,
                               0.75f},  // negative offset: lower pair, weight r + 1
                    OffsetCase{-1.0f, 0.0f, 0, 0.0f},
                    OffsetCase{0.0f, 0.0f, 1, 0.0f},    // r = 0: middle pair, weight 0
                    OffsetCase{0.25f, 0.0f, 1, 0.25f},  // positive offset: middle pair, weight r
                    OffsetCase{-0.5f, 0.5f, 1, 0.0f},   // t exactly 0: middle pair, weight 0
                    OffsetCase{0.5f, 0.5f, 1, 1.0f},    // t exactly 1: middle pair, weight 1
                    OffsetCase{0.75f, 0.5f, 2, 0.25f},  // t above 1: upper pair, weight t - 1
                    OffsetCase{-0.75f, 0.5f, 0, 0.75f}));

TEST(TimeBlend, PixelsOfRowZeroAtTimeZero) {
    // Worked out independently for the time-0 context and origins 0.
    const NoiseContext context = timeZeroContext();
    const struct {
        int32_t column;
        float offset;
        int lowerKey;
        float weight;
    } cases[] = {
        {0, 0.18365478515625f, 1, 0.18365478515625f},
        {1, -0.48101806640625f, 0, 0.51898193359375f},
        {3, -0.9459228515625f, 0, 0.0540771484375f},
        {5, -0.01171875f, 0, 0.98828125f},
        {7, 0.03515625f, 1, 0.03515625f},
    };
    const uint32_t rowHash = layerHash(0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const uint32_t columnHash = layerHash(c.column, 0);
        EXPECT_EQ(timeOffset(kPixelSeed, columnHash, rowHash), c.offset);
        const TimeBlend blend = timeBlend(columnHash, rowHash, context);
        EXPECT_EQ(blend.keyA, context.timeKeys[c.lowerKey]);
        EXPECT_EQ(blend.keyB, context.timeKeys[c.lowerKey + 1]);
        EXPECT_EQ(blend.weight, c.weight);
    }
}

TEST(TimeBlend, WeightStaysInTheUnitInterval) {
    NoiseContext context = timeZeroContext();
    for (float fraction : {0.0f, 0.3f, 0.99999994f, 1.0f}) {
        context.phaseFraction = fraction;
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const TimeBlend blend = timeBlend(layerHash(x, 0), layerHash(y, 0), context);
                ASSERT_GE(blend.weight, 0.0f);
                ASSERT_LE(blend.weight, 1.0f);
            }
        }
    }
}

TEST(BlendKeys, EndsAreExactlyTheKeyValues) {
    const float values[] = {-1.0f, -0.5f, -0x1p-14f, 0.0f, 0.3330078125f, 1.0f - 0x1p-14f, 1.0f};
    for (float a : values) {
        for (float b : values) {
            EXPECT_EQ(blendKeys(a, b, 0.0f), static_cast<double>(a));
            EXPECT_EQ(blendKeys(a, b, 1.0f), static_cast<double>(b));
        }
    }
    EXPECT_EQ(blendKeys(-1.0f, 1.0f, 0.25f), -0.5);
}

}  // namespace
}  // namespace vozezuva::render
