/*
 * Checks the two grain passes, which share one image buffer. generateGrain writes opaque noise
 * pixels into the output; combineGrain then reads that grain back from the output and replaces it
 * with the input's colours moved by it, so generation has to run first. Some tests compare exact
 * bytes or hashes with fixed values, while others fill the grain by hand to isolate the dither
 * that combining adds. Each context used here starts from timeZeroContext, and a test changes only
 * the fields it is about.
 */
#include "render/grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "render/hls_color.h"
#include "render/kernels.h"
#include "test_image.h"
#include "time_zero_context.h"

namespace vozezuva::render {
namespace {

// The amounts the driver gives Grain at full strength and grain radius 1.
constexpr float kHueGrain = static_cast<float>(360.0 * (1.2 / 127.5));
// The amount applies per grain byte step from the centre of 127, so byte 254 moves a channel by
// 127 * 1.2 / 127.5, about 1.195.
constexpr float kUnitGrain = static_cast<float>(1.2 / 127.5);

// The empty input view shows that generation takes neither its size nor its colours from the
// input. The eight bytes are two pixels in alpha, red, green, blue order.
TEST(GenerateGrain, FirstPixelsAtTimeZero) {
    TestImage grain(2, 1);
    ASSERT_EQ(generateGrain(timeZeroContext(), ImageView{}, grain.view()), 0);
    const uint8_t expected[8] = {255, 155, 68, 141, 255, 52, 146, 236};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grain.bytes[i], expected[i]) << i;
}

TEST(GenerateGrain, OpaqueAndBelow255Everywhere) {
    NoiseContext context = timeZeroContext();
    for (float fraction : {0.0f, 0.37f, 1.0f}) {
        context.phaseFraction = fraction;
        TestImage grain(64, 48);
        generateGrain(context, ImageView{}, grain.view());
        int lowest = 255;
        int highest = 0;
        for (int32_t y = 0; y < grain.height; ++y) {
            for (int32_t x = 0; x < grain.width; ++x) {
                const uint8_t *p = grain.pixel(x, y);
                ASSERT_EQ(p[kAlpha], 255);
                for (int c = kRed; c <= kBlue; ++c) {
                    // A top of 254 leaves 127 steps on either side of the centre byte 127, so the
                    // grain can darken as far as it lightens.
                    ASSERT_LE(p[c], 254);
                    lowest = p[c] < lowest ? p[c] : lowest;
                    highest = p[c] > highest ? p[c] : highest;
                }
            }
        }
        EXPECT_LT(lowest, 10);  // the grain spans the byte range
        EXPECT_GT(highest, 244);
    }
}

struct PinnedGrain {
    const char *name;
    bool phaseFive;
    int32_t originX, originY;
    uint64_t grainHash;     // after generateGrain
    uint64_t combinedHash;  // after combineGrain over the unsmoothed grain
};

void PrintTo(const PinnedGrain &c, std::ostream *os) { *os << c.name; }

// 5 x 3 pattern image, full-strength amounts at radius 1; hashes computed by a
// separate reference implementation.
const PinnedGrain kPinned[] = {
    {"TimeZero", false, 0, 0, 0x76AB1D868E01A9EAull, 0x96B98D2E874A7AA1ull},
    {"PhaseFive", true, 3, -2, 0x86ACF74933F5D680ull, 0x6C302F38F87C809Cull},
};

class PinnedGrainTest : public testing::TestWithParam<PinnedGrain> {};

// Both passes write to the same output, so the grain hash has to be taken before combineGrain
// overwrites the grain.
TEST_P(PinnedGrainTest, BothPassesMatchTheReference) {
    const PinnedGrain &c = GetParam();
    NoiseContext context = timeZeroContext(kHueGrain, kUnitGrain, kUnitGrain);
    if (c.phaseFive) {
        context.timeKeys = {13793u * 4, 13793u * 5, 13793u * 6, 13793u * 7};
        context.phaseFraction = 0.4f;
    }
    context.layer.originX = c.originX;
    context.layer.originY = c.originY;
    TestImage input = patternImage(5, 3);
    TestImage output(5, 3);
    ASSERT_EQ(generateGrain(context, input.view(), output.view()), 0);
    EXPECT_EQ(fnv1a64(output), c.grainHash) << std::hex << fnv1a64(output);
    ASSERT_EQ(combineGrain(context, input.view(), output.view()), 0);
    EXPECT_EQ(fnv1a64(output), c.combinedHash) << std::hex << fnv1a64(output);
}

INSTANTIATE_TEST_SUITE_P(Reference, PinnedGrainTest, testing::ValuesIn(kPinned),
                         [](const auto &info) { return std::string(info.param.name); });

// addGrain computes (byte - 127 + dither) * amount + value. Byte 0 with amount 1 therefore gives
// -127: the result is not clamped here.
TEST(AddGrain, CentredByteLeavesTheDitherTimesTheAmount) {
    EXPECT_EQ(addGrain(0.5f, kGrainCentre, 0.0f, 0.1f), 0.5f);
    EXPECT_EQ(addGrain(0.5f, kGrainCentre, -0.5f, 0.1f), -0.5f * 0.1f + 0.5f);
    EXPECT_EQ(addGrain(10.0f, 137, 0.25f, 2.0f), 30.5f);  // (10 + 0.25) * 2 + 10
    EXPECT_EQ(addGrain(0.0f, 0, 0.0f, 1.0f), -127.0f);
}

// The dither belongs to the position alone: time keys and phase leave it alone,
// so over a flat grain of 127 every frame combines to the same image.
TEST(CombineGrain, DitherIsTheSameInEveryFrame) {
    TestImage input = patternImage(9, 6);
    TestImage first(9, 6);
    first.fill(255, 127, 127, 127);
    // The copy has to be made before the first combine, which replaces the flat grain in place.
    TestImage later = first;
    NoiseContext context = timeZeroContext(kHueGrain, kUnitGrain, kUnitGrain);
    combineGrain(context, input.view(), first.view());
    context.timeKeys = {13793u * 40, 13793u * 41, 13793u * 42, 13793u * 43};
    context.phaseFraction = 0.75f;
    context.pixelSeed = 99;
    combineGrain(context, input.view(), later.view());
    EXPECT_EQ(first.bytes, later.bytes);
}

TEST(CombineGrain, FlatGrainMovesEachChannelByAtMostItsAmount) {
    const HlsColor base{180.0f, 0.5f, 0.5f};
    const float amounts[3] = {36.0f, 0.1f, 0.1f};
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            // Rebuilds the dither stream from the pixel position, with layer origin 0. The three
            // draws below go to hue, lightness and saturation in that order.
            PixelStream dither = pixelStream(grainDitherSeed, layerHash(x, 0), layerHash(y, 0));
            const float channels[3] = {base.hue, base.lightness, base.saturation};
            for (int i = 0; i < 3; ++i) {
                const float moved =
                    addGrain(channels[i], kGrainCentre, nextNoise(dither), amounts[i]);
                // Subtracting in double adds no f32 rounding of its own; the 1e-6 slack covers the
                // rounding inside addGrain when a draw is close to full size.
                ASSERT_LE(std::abs(double(moved) - channels[i]), amounts[i] * (1.0 + 1e-6));
            }
        }
    }
}

TEST(CombineGrain, ReadsOnlyColourBytesOfTheGrain) {
    TestImage input = patternImage(6, 4);
    TestImage opaque(6, 4);
    TestImage clear(6, 4);
    opaque.fill(255, 100, 150, 200);
    clear.fill(0, 100, 150, 200);
    const NoiseContext context = timeZeroContext(kHueGrain, kUnitGrain, kUnitGrain);
    combineGrain(context, input.view(), opaque.view());
    combineGrain(context, input.view(), clear.view());
    // Comparing whole buffers covers alpha too: had the grain's 255 or 0 been carried over, the
    // two results would differ.
    EXPECT_EQ(opaque.bytes, clear.bytes);
}

}  // namespace
}  // namespace vozezuva::render
