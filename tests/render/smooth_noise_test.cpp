// The smooth-noise kernel (NoiseType 4 to 7): where it samples the lattice for
// each channel, which pixels it writes, and that it stays defined for any input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "render/fractal.h"
#include "render/hls_color.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_lanes.h"
#include "render/smooth_noise.h"
#include "test_image.h"

namespace vozezuva::render {
namespace {

// The kinds with their octave sums and octave counts, written out here apart
// from the kernel's own table so that a wrong row in it shows.
using FractalFn = float (*)(float, float, int32_t, const Lattice &);
struct Kind {
    const char *name;
    int32_t noiseType;
    FractalFn fractal;
    int32_t octaves;
};
const Kind kKinds[] = {
    {"Bilinear3Octaves", 4, fractalBilinear, 3},
    {"Smoothstep3Octaves", 5, fractalSmoothstep, 3},
    {"BSpline3Octaves", 6, fractalBSpline, 3},
    {"BSpline2Octaves", 7, fractalBSpline, 2},
};

// A context as the driver leaves it for smooth noise: a built lattice, the scale
// of a grain radius of 1 (one lattice unit per three pixels) and a whole layer.
std::unique_ptr<NoiseContext> smoothContext(int32_t layerWidth, int32_t layerHeight,
                                            float hue = 90.0f, float lightness = 0.4f,
                                            float saturation = 0.3f) {
    auto context = std::make_unique<NoiseContext>();
    context->hueAmount = hue;
    context->lightnessAmount = lightness;
    context->saturationAmount = saturation;
    context->latticeScale = static_cast<float>(1.0 / 3.0);
    context->layer = LayerGeometry{0, 0, layerWidth, layerHeight, Ratio{1, 1}, Ratio{1, 1}};
    buildLattice(0x5A0000u, 0x5A0000u, 10.0f / 90.0f, context->lattice);
    return context;
}

TestImage render(const Kind &kind, const NoiseContext &context, TestImage &input,
                 int32_t outWidth, int32_t outHeight) {
    TestImage output(outWidth, outHeight, 4);
    EXPECT_EQ(renderSmoothNoise(context, kind.noiseType, input.view(), output.view()), 0);
    return output;
}

bool samePixel(const uint8_t *a, const uint8_t *b) { return std::memcmp(a, b, 4) == 0; }

std::string where(const Kind &kind, int32_t x, int32_t y) {
    return std::string(kind.name) + " at " + std::to_string(x) + "," + std::to_string(y);
}

// Every written pixel equals the definition built from the tested pieces: the
// hue reads the octave sum at the pixel's lattice point (xc, yc), measured from
// the layer's centre; lightness reads the hue's noise at (xc + 17, yc - 37) and
// saturation at (xc - 43, yc + 27).
TEST(SmoothNoise, EachChannelReadsTheNoiseAtItsOwnPoint) {
    struct Geometry {
        int32_t layerWidth, layerHeight, originX, originY;
        Ratio downX, downY;
        float scale;
    };
    const Geometry geometries[] = {
        {9, 6, 0, 0, {1, 1}, {1, 1}, static_cast<float>(1.0 / 3.0)},
        {18, 12, -3, 5, {1, 2}, {1, 2}, 0.2f},      // half resolution, shifted window
        {7, 7, 2, -1, {1, 1}, {1, 1}, 1.0f},        // odd size: the centre is at a half pixel
        {40, 30, 1000, -2000, {1, 4}, {1, 3}, 5.0f},
    };
    for (const Kind &kind : kKinds)
        for (const Geometry &g : geometries) {
            auto context = smoothContext(g.layerWidth, g.layerHeight);
            context->layer = LayerGeometry{g.originX, g.originY, g.layerWidth, g.layerHeight,
                                           g.downX, g.downY};
            context->latticeScale = g.scale;
            const int32_t w = static_cast<int32_t>(g.layerWidth * g.downX.num / g.downX.den);
            const int32_t h = static_cast<int32_t>(g.layerHeight * g.downY.num / g.downY.den);
            TestImage input = patternImage(w, h, 8);
            const TestImage output = render(kind, *context, input, w, h);

            const auto hueNoise = [&](float x, float y) {
                return kind.fractal(x, y, kind.octaves, context->lattice);
            };
            const float halfW = static_cast<float>(w * 0.5), halfH = static_cast<float>(h * 0.5);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t *in = input.pixel(x, y);
                    uint8_t expected[4];
                    if (in[kAlpha] == 0) {
                        std::memcpy(expected, in, 4);
                    } else {
                        const float xc = (static_cast<float>(x - g.originX) - halfW) * g.scale;
                        const float yc = (static_cast<float>(y - g.originY) - halfH) * g.scale;
                        HlsColor c = pixelToHls(in);
                        c.hue = c.hue + context->hueAmount * hueNoise(xc, yc);
                        c.lightness = c.lightness + context->lightnessAmount * hueNoise(xc + 17.0f, yc - 37.0f);
                        c.saturation = c.saturation + context->saturationAmount * hueNoise(xc - 43.0f, yc + 27.0f);
                        finishPixel(c, in, expected);
                    }
                    ASSERT_TRUE(samePixel(output.pixel(x, y), expected)) << where(kind, x, y);
                }
        }
}

TEST(SmoothNoise, TransparentPixelsAreCopiedAndAlphaIsKept) {
    for (const Kind &kind : kKinds) {
        auto context = smoothContext(11, 7, 360.0f, 1.0f, 1.0f);
        TestImage input = patternImage(11, 7);
        input.setPixel(3, 2, 0, 200, 10, 99);  // transparent, with colour
        const TestImage output = render(kind, *context, input, 11, 7);
        int changed = 0;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 11; ++x) {
                const uint8_t *in = input.pixel(x, y), *out = output.pixel(x, y);
                EXPECT_EQ(out[kAlpha], in[kAlpha]) << where(kind, x, y);
                if (in[kAlpha] == 0) {
                    EXPECT_TRUE(samePixel(out, in)) << where(kind, x, y);
                }
                changed += !samePixel(out, in);
            }
        EXPECT_GT(changed, 0) << kind.name << ": full-strength noise changed nothing";
    }
}

// The noise belongs to the layer: moving the image within it by one pixel moves
// the noise along with it, exactly.
TEST(SmoothNoise, OriginShiftMovesTheNoiseByOnePixel) {
    for (const Kind &kind : kKinds)
        for (const bool alongX : {true, false}) {
            auto context = smoothContext(13, 9);
            TestImage input(13, 9);
            input.fill(255, 180, 90, 40);
            const TestImage before = render(kind, *context, input, 13, 9);
            (alongX ? context->layer.originX : context->layer.originY) += 1;
            const TestImage after = render(kind, *context, input, 13, 9);
            const int32_t dx = alongX ? 1 : 0, dy = alongX ? 0 : 1;
            for (int32_t y = 0; y + dy < 9; ++y)
                for (int32_t x = 0; x + dx < 13; ++x)
                    ASSERT_TRUE(samePixel(after.pixel(x + dx, y + dy), before.pixel(x, y)))
                        << where(kind, x, y) << (alongX ? " along x" : " along y");
        }
}

TEST(SmoothNoise, ZeroAmountsOfEitherSignLeaveTheConvertedColour) {
    for (const Kind &kind : kKinds)
        for (const float zero : {0.0f, -0.0f}) {
            auto context = smoothContext(6, 5, zero, zero, zero);
            TestImage input = patternImage(6, 5);
            const TestImage output = render(kind, *context, input, 6, 5);
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 6; ++x) {
                    const uint8_t *in = input.pixel(x, y);
                    uint8_t expected[4];
                    if (in[kAlpha] == 0)
                        std::memcpy(expected, in, 4);
                    else
                        finishPixel(pixelToHls(in), in, expected);
                    ASSERT_TRUE(samePixel(output.pixel(x, y), expected)) << where(kind, x, y);
                }
        }
}

// Sizes at the current resolution that leave nothing to draw: the output keeps
// every byte, and the kernel still reports success.
TEST(SmoothNoise, EmptyLayerWritesNothing) {
    struct Case {
        const char *name;
        int32_t layerWidth, layerHeight;
        Ratio downX, downY;
    };
    const Case cases[] = {
        {"zero width", 0, 6, {1, 1}, {1, 1}},
        {"zero height", 6, 0, {1, 1}, {1, 1}},
        {"negative height", 6, -4, {1, 1}, {1, 1}},
        {"zero numerator", 6, 6, {0, 1}, {1, 1}},
        {"width below one pixel", 6, 6, {1, 7}, {1, 1}},
        {"negative numerator", 6, 6, {1, 1}, {-1, 1}},
        {"32-bit product wraps to 0", 0x40000000, 6, {4, 1}, {1, 1}},
        {"32-bit product reads as negative", 0x7FFFFFFF, 6, {2, 1}, {1, 1}},
    };
    for (const Kind &kind : kKinds)
        for (const Case &c : cases) {
            auto context = smoothContext(c.layerWidth, c.layerHeight);
            context->layer.downsampleX = c.downX;
            context->layer.downsampleY = c.downY;
            TestImage input = patternImage(6, 6);
            TestImage output(6, 6, 4);
            const std::vector<uint8_t> untouched = output.bytes;
            EXPECT_EQ(renderSmoothNoise(*context, kind.noiseType, input.view(), output.view()), 0);
            EXPECT_EQ(output.bytes, untouched) << kind.name << ": " << c.name;
        }
}

// Only the W x H rectangle of the layer at the current resolution, clipped to
// both images, is written; the rest of a larger output keeps its bytes.
TEST(SmoothNoise, WritesOnlyTheLayerRectangleInsideBothImages) {
    struct Case {
        const char *name;
        int32_t layerWidth, layerHeight;
        Ratio downX, downY;
        int32_t inWidth, inHeight, outWidth, outHeight;
        int32_t writtenWidth, writtenHeight;
    };
    const Case cases[] = {
        {"output larger than the layer", 4, 3, {1, 1}, {1, 1}, 7, 5, 9, 6, 4, 3},
        {"half resolution", 10, 8, {1, 2}, {1, 2}, 7, 7, 7, 7, 5, 4},
        {"layer larger than the input", 20, 20, {1, 1}, {1, 1}, 5, 4, 8, 8, 5, 4},
        {"layer larger than the output", 20, 20, {1, 1}, {1, 1}, 8, 8, 3, 6, 3, 6},
        {"zero denominators are full resolution", 6, 5, {3, 0}, {2, 0}, 9, 9, 9, 9, 6, 5},
        {"huge unsigned quotient", -2, 4, {1, 2}, {1, 1}, 5, 5, 5, 5, 5, 4},
    };
    for (const Kind &kind : kKinds)
        for (const Case &c : cases) {
            auto context = smoothContext(c.layerWidth, c.layerHeight, 360.0f, 1.0f, 1.0f);
            context->layer.downsampleX = c.downX;
            context->layer.downsampleY = c.downY;
            TestImage input = patternImage(c.inWidth, c.inHeight, 4);
            const TestImage fresh(c.outWidth, c.outHeight, 4);
            const TestImage output = render(kind, *context, input, c.outWidth, c.outHeight);
            for (int32_t y = 0; y < c.outHeight; ++y)
                for (int32_t x = 0; x < c.outWidth; ++x) {
                    const bool inside = x < c.writtenWidth && y < c.writtenHeight;
                    const uint8_t *out = output.pixel(x, y);
                    if (inside)
                        ASSERT_EQ(out[kAlpha], input.pixel(x, y)[kAlpha]) << c.name << " " << where(kind, x, y);
                    else
                        ASSERT_TRUE(samePixel(out, fresh.pixel(x, y))) << c.name << " " << where(kind, x, y);
                }
            // Row padding and the byte after the last row are never touched.
            for (int32_t y = 0; y < c.outHeight; ++y)
                for (int32_t b = c.outWidth * 4; b < output.rowBytes; ++b)
                    ASSERT_EQ(output.bytes[static_cast<size_t>(y * output.rowBytes + b)], 0xCD);
            ASSERT_EQ(output.bytes.back(), 0xCD);
        }
}

TEST(SmoothNoise, ZeroDenominatorRendersAsFullResolution) {
    for (const Kind &kind : kKinds)
        for (const Ratio zero : {Ratio{1, 0}, Ratio{3, 0}, Ratio{-1, 0}}) {
            auto full = smoothContext(8, 6);
            auto broken = smoothContext(8, 6);
            broken->layer.downsampleX = zero;
            broken->layer.downsampleY = zero;
            TestImage input = patternImage(8, 6);
            const TestImage expected = render(kind, *full, input, 8, 6);
            const TestImage output = render(kind, *broken, input, 8, 6);
            EXPECT_EQ(output.bytes, expected.bytes) << kind.name << " num " << zero.num;
        }
}

// Amounts and scales that are not finite arrive only through extreme slider or
// radius values; they must render defined bytes, never undefined behaviour, and
// keep every alpha. A channel whose noise is NaN ends at 0 (the hue wraps to 0,
// lightness and saturation clamp to 0), so NaN lightness gives black.
TEST(SmoothNoise, NonFiniteAmountsAndScalesStayDefined) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        float hue, lightness, saturation, scale;
        bool black;  // every visible pixel must come out black
    };
    const Case cases[] = {
        {"NaN lightness", 0.0f, nan, 0.0f, 0.25f, true},
        {"NaN scale", 360.0f, 1.0f, 1.0f, nan, true},
        {"NaN hue", nan, 0.0f, 0.0f, 0.25f, false},
        {"infinite amounts", inf, -inf, inf, 0.25f, false},
        {"infinite scale", 360.0f, 1.0f, 1.0f, inf, false},
        {"huge scale", 360.0f, 1.0f, 1.0f, 3.0e38f, false},
    };
    for (const Kind &kind : kKinds)
        for (const Case &c : cases) {
            auto context = smoothContext(9, 7, c.hue, c.lightness, c.saturation);
            context->latticeScale = c.scale;
            TestImage input = patternImage(9, 7);
            const TestImage output = render(kind, *context, input, 9, 7);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 9; ++x) {
                    const uint8_t *in = input.pixel(x, y), *out = output.pixel(x, y);
                    ASSERT_EQ(out[kAlpha], in[kAlpha]) << c.name << " " << where(kind, x, y);
                    if (c.black && in[kAlpha] != 0) {
                        ASSERT_EQ(out[kRed] | out[kGreen] | out[kBlue], 0)
                            << c.name << " " << where(kind, x, y);
                    }
                }
        }
}

// The eight-pixel groups against the plain loop, byte for byte (row padding
// included): odd widths, shifted and wrapping origins, rows inside and outside
// the lanes' coordinate range, groups the lanes refuse, transparent groups.
TEST(SmoothNoise, GroupsGiveThePlainLoopsBytes) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain loop only";
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        int32_t width, height, originX, originY;
        Ratio down;
        float scale, hue, lightness, saturation;
    };
    const Case cases[] = {
        {"odd width, shifted origin", 67, 19, 5, -3, {1, 1}, static_cast<float>(1.0 / 3.0), 360.0f, 1.0f, 1.0f},
        {"half resolution", 45, 12, -17, 40, {1, 2}, 0.2f, 90.0f, 0.5f, 0.25f},
        {"one channel", 33, 9, 0, 0, {1, 1}, 0.5f, 0.0f, 0.7f, 0.0f},
        {"negative scale", 29, 7, 3, 3, {1, 1}, -0.2f, 200.0f, 0.3f, 0.6f},
        {"origin wraps within the row", 40, 5, INT32_MIN + 20, 0, {1, 1}, 1e-9f, 360.0f, 1.0f, 1.0f},
        {"some rows beyond the lanes' range", 16, 61, 0, 0, {1, 1}, 6.0e6f, 360.0f, 1.0f, 1.0f},
        {"NaN scale", 24, 3, 0, 0, {1, 1}, std::nanf(""), 360.0f, 1.0f, 1.0f},
        {"infinite hue amount", 24, 3, 0, 0, {1, 1}, 0.25f, inf, 1.0f, 1.0f},
    };
    for (const Kind &kind : kKinds)
        for (const Case &c : cases) {
            auto context = smoothContext(c.width * c.down.den, c.height * c.down.den, c.hue,
                                         c.lightness, c.saturation);
            context->layer.originX = c.originX;
            context->layer.originY = c.originY;
            context->layer.downsampleX = context->layer.downsampleY = c.down;
            context->latticeScale = c.scale;
            TestImage input(c.width, c.height, 12);
            uint32_t state = 99;
            for (uint8_t &byte : input.bytes) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<uint8_t>(state >> 23);
            }
            for (int32_t x = 8; x < 24 && x < c.width; ++x) input.pixel(x, 1)[kAlpha] = 0;
            TestImage grouped(c.width, c.height, 12), plain(c.width, c.height, 12);
            ASSERT_EQ(renderSmoothNoise(*context, kind.noiseType, input.view(), grouped.view()), 0);
            ASSERT_EQ(renderSmoothNoisePlain(*context, kind.noiseType, input.view(), plain.view()), 0);
            for (size_t i = 0; i < plain.bytes.size(); ++i)
                ASSERT_EQ(grouped.bytes[i], plain.bytes[i])
                    << kind.name << ", " << c.name << ": byte " << i % plain.rowBytes << " of row "
                    << i / plain.rowBytes;
        }
}

TEST(SmoothNoise, OtherNoiseTypesWriteNothing) {
    auto context = smoothContext(4, 4);
    TestImage input = patternImage(4, 4);
    for (const int32_t noiseType : {0, 1, 3, 8, -6}) {
        TestImage output(4, 4);
        const std::vector<uint8_t> untouched = output.bytes;
        EXPECT_EQ(renderSmoothNoise(*context, noiseType, input.view(), output.view()), 0);
        EXPECT_EQ(output.bytes, untouched) << noiseType;
    }
}

}  // namespace
}  // namespace vozezuva::render
