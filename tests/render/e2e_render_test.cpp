// Uniform, Squared and Grain rendered through the module and the stand-in host,
// as the host sends the render command.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "render/kernels.h"
#include "render/noise_context.h"

namespace vozezuva::e2e {
namespace {

struct KindCase {
    const char *name;
    int32_t noiseType;
    bool fixedPoint;
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

const KindCase kKinds[] = {
    {"Uniform_Float", 1, false}, {"Uniform_Fixed", 1, true}, {"Squared_Float", 2, false},
    {"Squared_Fixed", 2, true},  {"Grain_Float", 3, false},  {"Grain_Fixed", 3, true},
};

class EveryKind : public ::testing::TestWithParam<KindCase> {
protected:
    Image render(int32_t frame, const Image &source, RenderRequest request = frameRequest(0),
                 Smoothing smoothing = Smoothing::Blur) {
        ReadyEffect effect(GetParam().fixedPoint, withSmoothing(smoothing));
        effect.fx.params().setConstant(kNoise, GetParam().noiseType);
        effect.setStrengths(40.0, 30.0, 60.0);
        request.currentTime = frame;
        Image input = source;
        Image output(source.width, source.height);
        EXPECT_EQ(effect.fx.render(request, input, output).code, 0);
        return output;
    }
};

TEST_P(EveryKind, ChangesColoursKeepsAlphaAndRendersTheSameTwice) {
    const Image input = patternInput(45, 21);
    const Image first = render(12, input);
    EXPECT_TRUE(alphaKept(input, first));
    int changed = 0;
    for (size_t i = 0; i < input.bytes.size(); ++i) changed += input.bytes[i] != first.bytes[i];
    EXPECT_GT(changed, int(input.bytes.size() / 2));
    // A fresh instance and the same frame: the same bytes.
    EXPECT_TRUE(standin::samePixels(render(12, input), first));
    // Another frame: other noise.
    EXPECT_FALSE(standin::samePixels(render(13, input), first));
}

TEST_P(EveryKind, SameFrameOnManyThreadsGivesTheSameBytes) {
    ReadyEffect effect(GetParam().fixedPoint, withSmoothing(Smoothing::Blur));
    effect.fx.params().setConstant(kNoise, GetParam().noiseType);
    effect.setStrengths(40.0, 30.0, 60.0);
    const Image input = patternInput(33, 17);
    Image serial(33, 17);
    Image serialInput = input;
    ASSERT_EQ(effect.fx.render(frameRequest(9), serialInput, serial).code, 0);
    std::vector<Image> outputs(6, Image(33, 17));
    std::vector<Image> inputs(6, input);
    std::vector<int32_t> codes(6, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outputs.size(); ++i) {
        threads.emplace_back(
            [&, i] { codes[i] = effect.fx.render(frameRequest(9), inputs[i], outputs[i]).code; });
    }
    for (std::thread &t : threads) t.join();
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_TRUE(standin::samePixels(outputs[i], serial)) << "thread " << i;
    }
}

// The noise belongs to the layer: with the image one pixel further along the
// hash axis, column x + 1 gets what column x had (over a flat input, and with
// the grain left unsmoothed so that no neighbour bleeds in).
TEST_P(EveryKind, OriginShiftMovesTheNoiseByOnePixel) {
    Image flat(24, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            uint8_t *p = flat.pixel(x, y);
            p[0] = 255;
            p[1] = 180;
            p[2] = 90;
            p[3] = 40;
        }
    RenderRequest request = frameRequest(0);
    request.originX = 10;
    request.originY = -4;
    const Image base = render(5, flat, request, Smoothing::Identity);
    request.originX = 11;
    const Image right = render(5, flat, request, Smoothing::Identity);
    request.originX = 10;
    request.originY = -3;
    const Image down = render(5, flat, request, Smoothing::Identity);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (x + 1 < 24) {
                    ASSERT_EQ(right.pixel(x + 1, y)[c], base.pixel(x, y)[c]) << x << "," << y;
                }
                if (y + 1 < 6) {
                    ASSERT_EQ(down.pixel(x, y + 1)[c], base.pixel(x, y)[c]) << x << "," << y;
                }
            }
        }
    }
    EXPECT_FALSE(standin::samePixels(right, base));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EndToEnd, BothVariantsGiveTheSameBytesForTheSameStrengths) {
    for (int32_t type : {1, 2, 3}) {
        const Image input = patternInput(19, 11);
        Image outputs[2] = {Image(19, 11), Image(19, 11)};
        for (int variant = 0; variant < 2; ++variant) {
            ReadyEffect effect(variant == 1);
            effect.fx.params().setConstant(kNoise, type);
            effect.setStrengths(50.0, 25.0, 12.5);  // exact in 16.16 and in percent
            Image in = input;
            ASSERT_EQ(effect.fx.render(frameRequest(30), in, outputs[variant]).code, 0);
        }
        EXPECT_TRUE(standin::samePixels(outputs[0], outputs[1])) << "noise type " << type;
    }
}

// At time 0 the driver's context is the one the kernel tests build by hand, so
// the whole pipeline gives the kernel's bytes.
TEST(EndToEnd, TimeZeroRenderIsTheKernelWithTheTimeZeroContext) {
    for (int32_t type : {1, 2}) {
        ReadyEffect effect(false);
        effect.fx.params().setConstant(kNoise, type);
        effect.setStrengths(25.0, 30.0, 50.0);  // 90 degrees, 0.3, 0.5
        Image input = patternInput(21, 9);
        Image output(21, 9);
        ASSERT_EQ(effect.fx.render(frameRequest(0), input, output).code, 0);

        render::NoiseContext context{};
        context.hueAmount = 90.0f;
        context.lightnessAmount = 0.3f;
        context.saturationAmount = 0.5f;
        context.timeKeys = {36744552u - 13793u, 0u, 13793u, 27586u};
        context.pixelSeed = render::kPixelSeed;
        context.phaseFraction = 0.0f;
        Image direct(21, 9);
        const render::ImageView in{input.bytes.data(), input.rowBytes, input.width, input.height};
        const render::ImageView out{direct.bytes.data(), direct.rowBytes, direct.width,
                                    direct.height};
        (type == 1 ? render::renderUniformNoise : render::renderSquaredNoise)(context, in, out);
        EXPECT_TRUE(standin::samePixels(output, direct)) << "noise type " << type;
    }
}

// When the smoothing fails the output keeps the grain image: its first pixels at
// time 0 are the known grain bytes.
TEST(EndToEnd, GrainImageAtTimeZeroThroughTheModule) {
    HostOptions options = withSmoothing(Smoothing::Identity);
    options.faults.smoothingError = 1234;
    ReadyEffect effect(true, options);
    effect.fx.params().setConstant(kNoise, 3);
    effect.setStrengths(100.0, 100.0, 100.0);
    Image input = patternInput(2, 1);
    Image output(2, 1);
    EXPECT_EQ(effect.fx.render(frameRequest(0), input, output).code, 1234);
    const uint8_t expected[8] = {255, 155, 68, 141, 255, 52, 146, 236};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(output.bytes[i], expected[i]) << i;
}

// The saturation noise of this pixel needs the strength rounded to f32 before
// the Grain factor is applied: the exact result is 4C FE FE FF, and a build that
// lost that rounding wrote 4C FF FF FF. tests/render/grain_reference.py, written
// separately, gives the same bytes.
TEST(EndToEnd, GrainKeepsTheRoundingOfTheStrengthsOnOnePixel) {
    ReadyEffect effect(false);
    effect.fx.params().setConstant(kNoise, 3);
    effect.setStrengths(60.0, 40.0, 30.0);
    effect.fx.params().setConstant(kGrainSize, 0);
    effect.fx.params().setConstant(kSpeed, 24 * 65536);
    RenderRequest request = frameRequest(7);
    request.timeScale = 30;
    request.originX = -17;
    Image input(1, 1);
    const uint8_t argb[4] = {0x4C, 0x9D, 0xDF, 0xD9};
    std::copy(argb, argb + 4, input.pixel(0, 0));
    Image output(1, 1);
    ASSERT_EQ(effect.fx.render(request, input, output).code, 0);
    const uint8_t expected[4] = {0x4C, 0xFE, 0xFE, 0xFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(output.pixel(0, 0)[i], expected[i]) << "byte " << i;
}

// A host may store any double in a floating slider: NaN and infinite strengths
// render with alpha kept and the same bytes every time (the sanitizer build
// checks that no conversion on the way is undefined).
TEST(EndToEnd, NonFiniteStrengthsStillRender) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double strengths[][3] = {
        {kNaN, kNaN, kNaN}, {kInf, kInf, kInf}, {-kInf, 10.0, kNaN}, {1e300, -1e300, 1e300}};
    for (int32_t type : {1, 2, 3}) {
        for (const auto &s : strengths) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " hue " << s[0]);
            Image outputs[2] = {Image(13, 5), Image(13, 5)};
            const Image input = patternInput(13, 5);
            for (Image &output : outputs) {
                ReadyEffect effect(false, withSmoothing(Smoothing::Blur));
                effect.fx.params().setConstant(kNoise, type);
                effect.fx.params().setConstant(kHue, s[0]);
                effect.fx.params().setConstant(kLightness, s[1]);
                effect.fx.params().setConstant(kSaturation, s[2]);
                Image in = input;
                ASSERT_EQ(effect.fx.render(frameRequest(4), in, output).code, 0);
                EXPECT_TRUE(alphaKept(input, output));
            }
            EXPECT_TRUE(standin::samePixels(outputs[0], outputs[1]));
        }
    }
}

}  // namespace
}  // namespace vozezuva::e2e
