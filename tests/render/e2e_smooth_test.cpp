// The smooth-noise types 4 to 7 rendered through the module and the stand-in
// host, as the host sends the render command: pinned output hashes, and the
// properties that tie the driver's lattice and scale to the kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <limits>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "render/kernels.h"
#include "render/noise_context.h"

namespace vozezuva::e2e {
namespace {

enum Kind : int32_t {
    Bilinear3Octaves = 4,
    Smoothstep3Octaves = 5,
    BSpline3Octaves = 6,
    BSpline2Octaves = 7,
};

struct KindCase {
    const char *name;
    Kind kind;
    bool fixedPoint;
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

const KindCase kKinds[] = {
    {"Bilinear3Octaves_Float", Bilinear3Octaves, false},
    {"Bilinear3Octaves_Fixed", Bilinear3Octaves, true},
    {"Smoothstep3Octaves_Float", Smoothstep3Octaves, false},
    {"BSpline3Octaves_Float", BSpline3Octaves, false},
    {"BSpline3Octaves_Fixed", BSpline3Octaves, true},
    {"BSpline2Octaves_Float", BSpline2Octaves, false},
};

class EverySmoothKind : public ::testing::TestWithParam<KindCase> {
protected:
    Image render(int32_t frame, double speed, const Image &source) {
        ReadyEffect effect(GetParam().fixedPoint);
        effect.fx.params().setConstant(kNoise, GetParam().kind);
        effect.setStrengths(40.0, 30.0, 60.0);
        effect.fx.params().setConstant(kSpeed, speed * 65536.0);
        Image input = source;
        Image output(source.width, source.height);
        EXPECT_EQ(effect.fx.render(frameRequest(frame), input, output).code, 0);
        return output;
    }
};

TEST_P(EverySmoothKind, ChangesColoursKeepsAlphaAndRendersTheSameTwice) {
    const Image input = patternInput(45, 21);
    const Image first = render(12, 24.0, input);
    EXPECT_TRUE(alphaKept(input, first));
    int changed = 0;
    for (size_t i = 0; i < input.bytes.size(); ++i) changed += input.bytes[i] != first.bytes[i];
    EXPECT_GT(changed, int(input.bytes.size() / 2));
    EXPECT_TRUE(standin::samePixels(render(12, 24.0, input), first));
}

// The smooth noise moves with the speed value itself, not with the phase the
// speed integrates to: at a constant speed every frame is the same, and another
// speed is another lattice.
TEST_P(EverySmoothKind, FollowsTheSpeedValueNotTheFrame) {
    const Image input = patternInput(29, 13);
    const Image first = render(0, 24.0, input);
    EXPECT_TRUE(standin::samePixels(render(37, 24.0, input), first));
    EXPECT_FALSE(standin::samePixels(render(0, 25.0, input), first));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EverySmoothKind, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// The driver's lattice and scale: speed 24 builds the lattice
// of seed 0 at fraction 24/90, speed 100 that of seed 0x5A0000 at 10/90, and a
// grain radius g gives 1 / (2g + 1) lattice units per pixel. The render through
// the module is the kernel with that context.
TEST(SmoothEndToEnd, RenderIsTheKernelWithTheDriversLatticeAndScale) {
    struct Case {
        double speed;
        uint32_t seed;
        float fraction;
        double grainSize;
        float scale;
    };
    const Case cases[] = {
        {24.0, 0u, static_cast<float>(24.0 / 90.0), 1.0, static_cast<float>(1.0 / 3.0)},
        {100.0, 0x5A0000u, static_cast<float>(10.0 / 90.0), 2.0, 0.2f},
    };
    for (const Case &c : cases)
        for (int32_t type = 4; type <= 7; ++type) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " speed " << c.speed);
            ReadyEffect effect(false);
            effect.fx.params().setConstant(kNoise, type);
            effect.setStrengths(25.0, 30.0, 50.0);  // 90 degrees, 0.3, 0.5
            effect.fx.params().setConstant(kGrainSize, c.grainSize * 65536.0);
            effect.fx.params().setConstant(kSpeed, c.speed * 65536.0);
            Image input = patternInput(23, 11);
            Image output(23, 11);
            ASSERT_EQ(effect.fx.render(frameRequest(0), input, output).code, 0);

            render::NoiseContext context{};
            context.hueAmount = 90.0f;
            context.lightnessAmount = 0.3f;
            context.saturationAmount = 0.5f;
            context.latticeScale = c.scale;
            context.layer = render::LayerGeometry{0, 0, 23, 11, {1, 1}, {1, 1}};
            render::buildLattice(c.seed, 0x5A0000u, c.fraction, context.lattice);
            Image direct(23, 11);
            const render::ImageView in{input.bytes.data(), input.rowBytes, input.width,
                                       input.height};
            const render::ImageView out{direct.bytes.data(), direct.rowBytes, direct.width,
                                        direct.height};
            ASSERT_EQ(render::renderSmoothNoise(context, type, in, out), 0);
            EXPECT_TRUE(standin::samePixels(output, direct));
        }
}

// A host may store any double in a floating slider, and a negative downsample
// numerator with a grain size of 0.5 gives g = -0.5, so an infinite lattice
// scale: every such frame renders, keeps alpha and gives the same bytes twice
// (the sanitizer build checks that no conversion on the way is undefined).
TEST(SmoothEndToEnd, NonFiniteStrengthsAndScalesStillRender) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double hue, lightness, saturation;
        bool infiniteScale;
    };
    const Case cases[] = {
        {"NaN strengths", kNaN, kNaN, kNaN, false},
        {"infinite strengths", kInf, kInf, kInf, false},
        {"mixed", -kInf, 10.0, kNaN, false},
        {"huge strengths", 1e300, -1e300, 1e300, false},
        {"infinite lattice scale", 100.0, 100.0, 100.0, true},
    };
    for (int32_t type = 4; type <= 7; ++type)
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", " << c.name);
            RenderRequest request = frameRequest(3);
            if (c.infiniteScale) {
                request.downsampleX = HostRatio{-1, 1};
                request.layerWidth = -13;  // times -1: 13 columns at this resolution
            }
            const Image input = patternInput(13, 5);
            Image outputs[2] = {Image(13, 5), Image(13, 5)};
            for (Image &output : outputs) {
                ReadyEffect effect(false);
                effect.fx.params().setConstant(kNoise, type);
                effect.fx.params().setConstant(kHue, c.hue);
                effect.fx.params().setConstant(kLightness, c.lightness);
                effect.fx.params().setConstant(kSaturation, c.saturation);
                effect.fx.params().setConstant(kGrainSize, c.infiniteScale ? 0x8000 : 0x10000);
                Image in = input;
                ASSERT_EQ(effect.fx.render(request, in, output).code, 0);
                EXPECT_TRUE(alphaKept(input, output));
            }
            EXPECT_TRUE(standin::samePixels(outputs[0], outputs[1]));
        }
}

}  // namespace
}  // namespace vozezuva::e2e
