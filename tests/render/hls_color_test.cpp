/*
 * Checks the conversion from 8-bit ARGB pixels to hue, lightness and saturation and back.
 * pixelToHls is compared with exact f32 values, hlsToPixel with exact bytes, and hueToChannel,
 * which works out one channel from a hue, at its breakpoints. The last tests chain both directions
 * over every 8-bit colour to bound the loss. Exact comparison is deliberate: a changed order of
 * operations or a different rounding can alter results by one bit, and truncation can turn that
 * into a whole byte step.
 */
#include "render/hls_color.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vozezuva::render {
namespace {

std::array<uint8_t, 4> argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return {a, r, g, b}; }

// The temporary array lives until the end of the full expression, so the pointer stays valid
// during the call, and the result is returned by value.
HlsColor toHls(uint8_t r, uint8_t g, uint8_t b) { return pixelToHls(argb(255, r, g, b).data()); }

struct ToHlsCase {
    uint8_t r, g, b;
    float hue, lightness, saturation;  // exact
};

// Exact results: the primaries and secondaries sit on the hexcone's corners, and
// the literals below were worked out by hand step by step in f32.
const ToHlsCase kToHlsCases[] = {
    {0, 0, 0, 0.0f, 0.0f, 0.0f},                  // black
    {255, 255, 255, 0.0f, 1.0f, 0.0f},            // white: denominator 0, saturation 0
    {128, 128, 128, 0.0f, 0x1.010102p-1f, 0.0f},  // grey 128: a little above one half
    {255, 0, 0, 0.0f, 0.5f, 1.0f},                // red
    {255, 255, 0, 60.0f, 0.5f, 1.0f},             // yellow: a tie with red goes to green
    {0, 255, 0, 120.0f, 0.5f, 1.0f},              // green
    {0, 255, 255, 180.0f, 0.5f, 1.0f},            // cyan: a tie with green goes to blue
    {0, 0, 255, 240.0f, 0.5f, 1.0f},              // blue
    {255, 0, 255, 300.0f, 0.5f, 1.0f},            // magenta: a tie with red goes to blue
    {255, 0, 1, 0x1.67c3c4p+8f, 0.5f, 1.0f},      // red case below 0, wrapped: 359.7647
    {10, 20, 30, 210.0f, 0x1.414142p-4f, 0x1.000002p-1f},
};

// Take rgb 10,20,30: the largest and smallest channels sum to 40, so lightness is 40/510, about
// 0.078. Saturation is 20/40, and blue being largest gives hue 240 + 60 * (10 - 20) / 20 = 210.
// The table's last bits come from f32 rounding.
TEST(PixelToHls, GivesExactValues) {
    for (const ToHlsCase &c : kToHlsCases) {
        // The casts to int matter because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message()
                     << "rgb " << int(c.r) << "," << int(c.g) << "," << int(c.b));
        const HlsColor color = toHls(c.r, c.g, c.b);
        EXPECT_EQ(color.hue, c.hue);
        EXPECT_EQ(color.lightness, c.lightness);
        EXPECT_EQ(color.saturation, c.saturation);
    }
}

// With equal channels the sum 2 * v is exact in f32, so the only rounding is in the product with
// kInv510. Dividing by 510 instead could differ in the last bit.
TEST(PixelToHls, GreysHaveNoHueOrSaturationAndLightnessFromTheRoundedReciprocal) {
    for (int v = 0; v <= 255; ++v) {
        const HlsColor color = toHls(uint8_t(v), uint8_t(v), uint8_t(v));
        EXPECT_EQ(color.hue, 0.0f) << v;
        EXPECT_EQ(color.saturation, 0.0f) << v;
        EXPECT_EQ(color.lightness, static_cast<float>(2 * v) * kInv510) << v;
    }
}

// In exact arithmetic the saturation is 1, from a channel difference of 1 over 510 - 509. Near
// white the f32 denominator is tiny and keeps few accurate bits, so the quotient lands just above
// 1, and code taking an HlsColor must accept that.
TEST(PixelToHls, NearWhiteOvershootsSaturationSlightly) {
    const HlsColor color = toHls(255, 254, 254);
    EXPECT_LT(color.lightness, 1.0f);
    EXPECT_GT(color.lightness, 0.998f);
    EXPECT_GT(color.saturation, 1.0f);
    EXPECT_LT(color.saturation, 1.0001f);
}

TEST(PixelToHls, IgnoresAlpha) {
    for (int alpha : {0, 1, 128, 255}) {
        const auto pixel = argb(uint8_t(alpha), 64, 32, 16);
        const HlsColor color = pixelToHls(pixel.data());
        const HlsColor opaque = toHls(64, 32, 16);
        EXPECT_EQ(color.hue, opaque.hue);
        EXPECT_EQ(color.lightness, opaque.lightness);
        EXPECT_EQ(color.saturation, opaque.saturation);
    }
}

TEST(PixelToHls, ConstantsAreTheNearestFloatReciprocals) {
    EXPECT_EQ(kInv510, 0.0019607844f);
    EXPECT_EQ(kInv255, 0.003921569f);
}

struct ToPixelCase {
    float hue, lightness, saturation;
    uint8_t r, g, b;
};

// First row: lightness 0.25 and saturation 0.5 give the channel limits 0.375 and 0.125. Red is
// 0.375 * 255 = 95.6, green halfway up the ramp is 0.25 * 255 = 63.75 and blue is 31.9, which
// truncate to 95, 63 and 31.
const ToPixelCase kToPixelCases[] = {
    {30.0f, 0.25f, 0.5f, 95, 63, 31},    {200.0f, 0.75f, 0.5f, 159, 201, 223},
    {0.0f, 0.5f, 0.0f, 127, 127, 127},  // truncation, not rounding
    {123.0f, 0.5f, 0.0f, 127, 127, 127}, {359.0f, 0.5f, 0.0f, 127, 127, 127},
    {0.0f, 1.0f, 0.0f, 255, 255, 255},   {0.0f, 0.0f, 1.0f, 0, 0, 0},
    {0.0f, 0.5f, 1.0f, 255, 0, 0},       {120.0f, 0.5f, 1.0f, 0, 255, 0},
    {240.0f, 0.5f, 1.0f, 0, 0, 255},
};

TEST(HlsToPixel, GivesExactBytes) {
    for (const ToPixelCase &c : kToPixelCases) {
        SCOPED_TRACE(testing::Message()
                     << "hls " << c.hue << "," << c.lightness << "," << c.saturation);
        const Pixel p = hlsToPixel(HlsColor{c.hue, c.lightness, c.saturation});
        // HlsColor carries no alpha, so the pixel comes back opaque; a caller that wants the
        // source alpha has to put it back.
        EXPECT_EQ(p.alpha, 255);
        EXPECT_EQ(p.red, c.r);
        EXPECT_EQ(p.green, c.g);
        EXPECT_EQ(p.blue, c.b);
    }
}

// Red and blue are looked up 120 degrees above and below the hue. For 360 that is 480, corrected
// to 120, and 240; for 0 it is 120 and -120, corrected to 240. Green sees 360 or 0, and both give
// the lower limit.
TEST(HlsToPixel, Hue360ConvertsLikeZero) {
    for (float l : {0.1f, 0.5f, 0.8f}) {
        for (float s : {0.3f, 1.0f}) {
            const Pixel at0 = hlsToPixel(HlsColor{0.0f, l, s});
            const Pixel at360 = hlsToPixel(HlsColor{360.0f, l, s});
            EXPECT_EQ(at0.red, at360.red);
            EXPECT_EQ(at0.green, at360.green);
            EXPECT_EQ(at0.blue, at360.blue);
        }
    }
}

// A channel rises from m1 to m2 over 0 to 60, holds m2 to 180, falls back by 240 and then stays at
// m1. One correction by 360 is enough for hues from 0 to 360, since the 120 degree offsets reach
// no further than -120 and 480.
TEST(HueToChannel, BreakpointsAndSingleCorrection) {
    const float m1 = 0.2f;
    const float m2 = 0.8f;
    EXPECT_EQ(hueToChannel(m1, m2, 0.0f), m1);
    EXPECT_EQ(hueToChannel(m1, m2, 360.0f), m1);  // 360 is not wrapped
    EXPECT_EQ(hueToChannel(m1, m2, 60.0f), m2);
    EXPECT_EQ(hueToChannel(m1, m2, 179.9f), m2);
    EXPECT_EQ(hueToChannel(m1, m2, 240.0f), m1);
    EXPECT_EQ(hueToChannel(m1, m2, 480.0f), m2);   // 120 after one correction
    EXPECT_EQ(hueToChannel(m1, m2, -120.0f), m1);  // 240 after one correction
    // The ramps divide by 60 after the product.
    EXPECT_EQ(hueToChannel(m1, m2, 30.0f), m1 + ((m2 - m1) * 30.0f) / 60.0f);
    // On the falling ramp the distance counts down from 240, so 210 has 30 left and matches the
    // rising ramp at 30.
    EXPECT_EQ(hueToChannel(m1, m2, 210.0f), m1 + ((m2 - m1) * 30.0f) / 60.0f);
}

struct RoundTripCase {
    uint8_t r, g, b;
    uint8_t backR, backG, backB;
};

// A channel drops by one when the f32 result lands just under the whole byte and is truncated, as
// 10 does in the first row.
const RoundTripCase kRoundTrips[] = {
    {10, 20, 30, 9, 20, 30},        {0, 0, 49, 0, 0, 48},   {64, 32, 16, 64, 31, 15},
    {0, 128, 255, 0, 127, 255},     {255, 0, 0, 255, 0, 0}, {128, 128, 128, 128, 128, 128},
    {255, 254, 254, 255, 254, 254},
};

Pixel roundTrip(uint8_t r, uint8_t g, uint8_t b) { return hlsToPixel(toHls(r, g, b)); }

TEST(HlsRoundTrip, KnownColours) {
    for (const RoundTripCase &c : kRoundTrips) {
        SCOPED_TRACE(testing::Message()
                     << "rgb " << int(c.r) << "," << int(c.g) << "," << int(c.b));
        const Pixel p = roundTrip(c.r, c.g, c.b);
        EXPECT_EQ(p.red, c.backR);
        EXPECT_EQ(p.green, c.backG);
        EXPECT_EQ(p.blue, c.backB);
    }
}

// Every 8-bit colour: each channel comes back unchanged or one lower, never
// higher, and never all three lower.
TEST(HlsRoundTrip, EveryColourLosesAtMostOneStepPerChannel) {
    int failures = 0;
    // The counters are int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int r = 0; r <= 255; ++r) {
        for (int g = 0; g <= 255; ++g) {
            for (int b = 0; b <= 255; ++b) {
                const Pixel p = roundTrip(uint8_t(r), uint8_t(g), uint8_t(b));
                // The differences are int, so a channel that came back higher shows as negative
                // instead of wrapping.
                const int dr = r - p.red;
                const int dg = g - p.green;
                const int db = b - p.blue;
                const bool ok = dr >= 0 && dr <= 1 && dg >= 0 && dg <= 1 && db >= 0 && db <= 1 &&
                                !(dr == 1 && dg == 1 && db == 1);
                // The increment runs only for a failing colour, so failures counts them all while
                // just the first five are printed out of some 16.7 million colours.
                if (!ok && ++failures <= 5) {
                    ADD_FAILURE() << "rgb " << r << "," << g << "," << b << " came back as "
                                  << int(p.red) << "," << int(p.green) << "," << int(p.blue);
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vozezuva::render
