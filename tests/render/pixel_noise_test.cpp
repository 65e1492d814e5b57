#include "render/pixel_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "render/kernels.h"
#include "render/pixel_random.h"
#include "test_image.h"
#include "time_zero_context.h"

namespace vozezuva::render {
namespace {

using Kernel = int32_t (*)(const NoiseContext &, const ImageView &, const ImageView &);

// The context of phase 5.4 (k = 5): keys of steps 4 to 7, fraction 0.4.
NoiseContext phaseFiveContext(float hue, float lightness, float saturation) {
    NoiseContext context = timeZeroContext(hue, lightness, saturation);
    context.timeKeys = {13793u * 4, 13793u * 5, 13793u * 6, 13793u * 7};
    context.phaseFraction = 0.4f;
    return context;
}

struct PinnedCase {
    const char *name;
    Kernel kernel;
    bool phaseFive;  // else time 0
    int32_t originX, originY;
    uint64_t hash;  // FNV-1a 64 of the 5 x 3 output
};

void PrintTo(const PinnedCase &c, std::ostream *os) { *os << c.name; }

// Output hashes of the 5 x 3 pattern image with amounts 90 degrees, 0.3 and 0.5,
// computed by a separate reference implementation of the arithmetic.
const PinnedCase kPinned[] = {
    {"UniformTimeZero", renderUniformNoise, false, 0, 0, 0x0FD7BB69F2AE514Full},
    {"UniformPhaseFive", renderUniformNoise, true, 3, -2, 0x33E94752EBD6A6BCull},
    {"SquaredTimeZero", renderSquaredNoise, false, 0, 0, 0x44D1B27CBBC00121ull},
    {"SquaredPhaseFive", renderSquaredNoise, true, 3, -2, 0xF5F4BFB9DE4A7E05ull},
};

class PinnedNoise : public testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedNoise, OutputBytesMatchTheReference) {
    const PinnedCase &c = GetParam();
    NoiseContext context =
        c.phaseFive ? phaseFiveContext(90.0f, 0.3f, 0.5f) : timeZeroContext(90.0f, 0.3f, 0.5f);
    context.layer.originX = c.originX;
    context.layer.originY = c.originY;
    TestImage input = patternImage(5, 3);
    TestImage output(5, 3);
    ASSERT_EQ(c.kernel(context, input.view(), output.view()), 0);
    EXPECT_EQ(fnv1a64(output), c.hash) << std::hex << fnv1a64(output);
}

INSTANTIATE_TEST_SUITE_P(Reference, PinnedNoise, testing::ValuesIn(kPinned),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PixelNoise, UniformFirstPixelsAtTimeZero) {
    TestImage input = patternImage(2, 1);
    TestImage output(2, 1);
    renderUniformNoise(timeZeroContext(90.0f, 0.3f, 0.5f), input.view(), output.view());
    const uint8_t expected[8] = {0, 3, 23, 136, 37, 44, 255, 186};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(output.bytes[i], expected[i]) << i;
}

// With all amounts 0 nothing is skipped: every pixel still goes to HlsColor and
// back, so the output is the input's round trip.
TEST(PixelNoise, ZeroAmountsGiveTheRoundTrip) {
    for (Kernel kernel : {renderUniformNoise, renderSquaredNoise}) {
        TestImage input = patternImage(7, 5);
        TestImage output(7, 5);
        kernel(timeZeroContext(), input.view(), output.view());
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                const uint8_t *in = input.pixel(x, y);
                const Pixel back = hlsToPixel(pixelToHls(in));
                const uint8_t *out = output.pixel(x, y);
                EXPECT_EQ(out[kAlpha], in[kAlpha]);
                EXPECT_EQ(out[kRed], back.red);
                EXPECT_EQ(out[kGreen], back.green);
                EXPECT_EQ(out[kBlue], back.blue);
            }
        }
    }
}

template <class Draw>
void expectKeyNoiseAtWeightEnds() {
    const HlsColor base{200.0f, 0.4f, 0.6f};
    int zeroEnds = 0;
    int oneEnds = 0;
    for (int32_t x = 0; x < 64; ++x) {
        const uint32_t columnHash = layerHash(x, 0);
        const uint32_t rowHash = layerHash(3, 0);
        NoiseContext context = phaseFiveContext(90.0f, 0.3f, 0.5f);
        // A phase fraction that puts this pixel exactly on a whole step: t = 0
        // for an offset at or below 0, t = 1 above it (both exact in f32).
        const float offset = timeOffset(kPixelSeed, columnHash, rowHash);
        const bool atZero = offset <= 0.0f;
        context.phaseFraction = atZero ? -offset : 1.0f - offset;
        const TimeBlend blend = timeBlend(columnHash, rowHash, context);
        ASSERT_EQ(blend.weight, atZero ? 0.0f : 1.0f);
        ASSERT_EQ(blend.keyA, context.timeKeys[1]);
        ASSERT_EQ(blend.keyB, context.timeKeys[2]);
        // A context whose keys are all that one key has no blend left to do.
        NoiseContext single = context;
        single.timeKeys.fill(atZero ? blend.keyA : blend.keyB);
        const HlsColor blended = addTimeNoise<Draw>(base, columnHash, rowHash, context);
        const HlsColor keyOnly = addTimeNoise<Draw>(base, columnHash, rowHash, single);
        EXPECT_EQ(blended.hue, keyOnly.hue) << x;
        EXPECT_EQ(blended.lightness, keyOnly.lightness) << x;
        EXPECT_EQ(blended.saturation, keyOnly.saturation) << x;
        ++(atZero ? zeroEnds : oneEnds);
    }
    EXPECT_GT(zeroEnds, 0);
    EXPECT_GT(oneEnds, 0);
}

TEST(PixelNoise, WeightZeroIsKeyANoiseAndWeightOneKeyBNoise) {
    expectKeyNoiseAtWeightEnds<UniformDraw>();
    expectKeyNoiseAtWeightEnds<SquaredDraw>();
}

template <class Draw>
void expectAmountsBoundTheChange(float phaseFraction) {
    NoiseContext context = timeZeroContext(36.0f, 0.1f, 0.1f);
    context.phaseFraction = phaseFraction;
    const HlsColor base{180.0f, 0.5f, 0.5f};
    double largest[3] = {0.0, 0.0, 0.0};
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const HlsColor c = addTimeNoise<Draw>(base, layerHash(x, 0), layerHash(y, 0), context);
            const double change[3] = {std::fabs(double(c.hue) - base.hue),
                                      std::fabs(double(c.lightness) - base.lightness),
                                      std::fabs(double(c.saturation) - base.saturation)};
            const double amount[3] = {36.0, double(0.1f), double(0.1f)};
            for (int i = 0; i < 3; ++i) {
                // One f32 rounding of the sum is the only slack.
                ASSERT_LE(change[i], amount[i] * (1.0 + 1e-6)) << i << " at " << x << "," << y;
                largest[i] = change[i] > largest[i] ? change[i] : largest[i];
            }
        }
    }
    // ...and the noise does reach well into the range.
    EXPECT_GT(largest[0], 30.0);
    EXPECT_GT(largest[1], 0.08);
    EXPECT_GT(largest[2], 0.08);
}

TEST(PixelNoise, NoChannelMovesByMoreThanItsAmount) {
    for (float fraction : {0.0f, 0.5f, 0.9f}) {
        expectAmountsBoundTheChange<UniformDraw>(fraction);
        expectAmountsBoundTheChange<SquaredDraw>(fraction);
    }
}

}  // namespace
}  // namespace vozezuva::render
