/*
 * Checks the scalar steps that turn a hue, lightness and saturation into pixel bytes: wrapping the
 * hue, clamping the other two, and truncating to a byte. Tables pin each step alone, including NaN
 * and infinities, and then finishPixel is run on whole colours, where the steps act together.
 */
#include "render/pixel_finish.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace vozezuva::render {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(WrapHue, BringsEveryHueIntoTheConversionsDomain) {
    const struct {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},
        {359.5f, 359.5f},
        {360.0f, 0.0f},
        {370.0f, 10.0f},   // 350 + 20
        {-10.0f, 350.0f},  // 10 - 20
        {725.0f, 5.0f},
        {-725.0f, 355.0f},
        {-1e-6f, 360.0f},  // just below 0: a double below 360 that rounds to 360
        {-360.0f, 0.0f},
        {1e12f, static_cast<float>(std::fmod(1e12f, 360.0))},  // beyond the 32-bit quotient
        {-1e12f, static_cast<float>(std::fmod(-1e12f, 360.0) + 360.0)},
        {kInf, 0.0f},
        {-kInf, 0.0f},
        {kNaN, 0.0f},
    };
    // Equality is by value, so a zero of either sign passes, while a NaN result fails every row.
    for (const auto &c : cases) EXPECT_EQ(wrapHue(c.in), c.out) << c.in;
}

TEST(ClampUnit, HoldsLightnessAndSaturationInTheUnitInterval) {
    const struct {
        float in, out;
    } cases[] = {{-0.0f, 0.0f},      {-1e-30f, 0.0f}, {0.5f, 0.5f},  {1.0f, 1.0f},
                 {1.0000001f, 1.0f}, {kInf, 1.0f},    {-kInf, 0.0f}, {kNaN, 0.0f}};
    for (const auto &c : cases) EXPECT_EQ(clampUnit(c.in), c.out) << c.in;
}

TEST(TruncToByte, TruncatesAndKeepsTheLowByte) {
    EXPECT_EQ(truncToByte(127.99f), 127);
    EXPECT_EQ(truncToByte(255.0f), 255);
    EXPECT_EQ(truncToByte(256.5f), 0);   // low 8 bits of 256
    EXPECT_EQ(truncToByte(-1.5f), 255);  // low 8 bits of -1
    EXPECT_EQ(truncToByte(kNaN), 0);
    // The argument must stay a double: as a float it would round to 255 and give 255.
    EXPECT_EQ(truncToByte(254.9999999), 254);
}

TEST(FinishPixel, WrapsClampsConvertsAndKeepsTheInputAlpha) {
    // Alpha 77 must reach the output; the colour bytes 1, 2, 3 appear in no expected row, so
    // copying them through would fail.
    const std::array<uint8_t, 4> input = {77, 1, 2, 3};
    // In the first row the channels span 0.25 * (1 ± 0.5), so 0.375 * 255 = 95.6 gives 95 and
    // 0.125 * 255 = 31.9 gives 31; hue 30 puts green halfway, 63.75, giving 63.
    const struct {
        HlsColor color;
        std::array<uint8_t, 4> out;
    } cases[] = {
        {{30.0f, 0.25f, 0.5f}, {77, 95, 63, 31}},
        {{390.0f, 0.25f, 0.5f}, {77, 95, 63, 31}},  // hue wrapped first
        {{-330.0f, 0.25f, 0.5f}, {77, 95, 63, 31}},
        {{30.0f, 1.5f, 0.5f}, {77, 255, 255, 255}},   // lightness clamped to 1
        {{30.0f, 0.5f, -0.2f}, {77, 127, 127, 127}},  // saturation clamped to 0
        {{kNaN, kNaN, kNaN}, {77, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        std::array<uint8_t, 4> out = {0, 0, 0, 0};
        finishPixel(c.color, input.data(), out.data());
        EXPECT_EQ(out, c.out) << c.color.hue << " " << c.color.lightness << " "
                              << c.color.saturation;
    }
}

}  // namespace
}  // namespace vozezuva::render
