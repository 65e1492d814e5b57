// The deep path's loops against themselves: eight lanes at a time and the
// one-value loops, on one thread and on several, give the same module bytes and
// the same plate bits; and a colour channel whose byte the module left alone
// keeps its bits even where the pixel's other channels changed. Plates of odd
// widths, so that every piece of a row ends in lanes the eight-lane loops leave
// to the plain ones. And the path run band by band around the module's render
// against the same steps one after the other.
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cli/plates/frame/module_frame.h"
#include "cli/io/image_header.h"
#include "cli/options/effect_settings.h"
#include "cli/options/variant.h"
#include "cli/plates/colour/plate_color.h"
#include "cli/plates/frame/plate_render.h"
#include "cli/session/effect_session.h"

namespace vozezuva::cli::plates {
namespace {

struct FrameCase {
    const char *name;
    OIIO::TypeDesc::BASETYPE type;
    int channels;  // 3: RGB, 4: RGBA, 5: RGBA and depth
    bool associated;
    bool linear;
};

// Colour with excess above 1 and below 0, alpha 0 and 1 among the rest, and
// rows of alpha 1 and colour in [0, 1] alone.
Plate plateOf(const FrameCase &kind, int width, int height) {
    Plate plate;
    cli::ImageHeader desc(width, height, kind.channels, kind.type);
    const bool alpha = kind.channels >= 4;
    if (alpha) desc.alpha_channel = 3;
    plate.image.reset(desc);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> pixel(kind.channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int pick = static_cast<int>(random() % 8);
            // Every third row opaque and within [0, 1], as most of a real plate
            // is (the eight-lane loops skip dividing where eight alphas are 1,
            // and checking for values the curves leave to their tables where a
            // piece has none).
            const bool plain = y % 3 == 1;
            const float a = !alpha || plain ? 1.0f : pick == 0 ? 0.0f : pick == 1 ? 1.0f : unit(random);
            for (int c = 0; c < 3; ++c) {
                float v = unit(random);
                if (pick == 2 && kind.linear && !plain) v = 4.0f * v + 1.0f;  // a highlight
                if (pick == 3 && kind.linear && !plain) v = -0.05f * v;
                pixel[c] = kind.associated ? v * a : v;
            }
            if (alpha) pixel[3] = a;
            if (kind.channels == 5) pixel[4] = 100.0f * unit(random);
            plate.image.setpixel(x, y, pixel.data());
        }
    }
    plate.formatName = "openexr";
    plate.colorSpace = kind.linear ? linearSpace() : workingSpace();
    plate.hasAlpha = alpha;
    plate.associatedAlpha = kind.associated;
    return plate;
}

// The module's result: most colour bytes moved by up to 20 steps, some left
// alone, alpha bytes changed now and then (they are not the plate's to take).
standin::Image resultOf(const standin::Image &frame) {
    standin::Image result = frame;
    std::mt19937 random(9);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            uint8_t *pixel = result.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                if (random() % 4 == 0) continue;
                pixel[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(pixel[c]) + static_cast<int>(random() % 41) - 20, 0, 255));
            }
        }
    }
    return result;
}

std::vector<uint8_t> bitsOf(const OIIO::ImageBuf &image) {
    const auto *pixels = static_cast<const uint8_t *>(image.localpixels());
    return std::vector<uint8_t>(pixels, pixels + headerOf(image).image_bytes());
}

class FrameLoops : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameLoops, LanesAndThreadsGiveThePlainBits) {
    const Plate plate = plateOf(GetParam(), 523, 21);
    struct Run {
        int threads;
        Loops loops;
    };
    const Run reference = {1, Loops::Plain};
    const ModuleFrame frame = moduleFrame(plate, reference.threads, reference.loops);
    const standin::Image result = resultOf(frame.image);
    Plate expected = plate;
    addModuleResult(expected, frame, result, ResultDepth::Plate, reference.threads, reference.loops);
    for (const Run run : {Run{1, Loops::Fastest}, Run{4, Loops::Fastest}, Run{3, Loops::Plain}}) {
        const ModuleFrame again = moduleFrame(plate, run.threads, run.loops);
        EXPECT_EQ(again.image.bytes, frame.image.bytes) << run.threads << " threads";
        Plate rendered = plate;
        addModuleResult(rendered, again, result, ResultDepth::Plate, run.threads, run.loops);
        EXPECT_TRUE(bitsOf(rendered.image) == bitsOf(expected.image)) << run.threads << " threads";
    }
}

// Values at the edges, in every lane position: NaN, the infinities, the
// largest halves, -0, colour far above its alpha and alphas so small
// (subnormal halves) that the quotient overflows the bytes' integers. The
// eight-lane way in gives the plain loop's module bytes and working values,
// and the eight-lane way back the plain loop's plate bits.
TEST_P(FrameLoops, ValuesAtTheEdgesGiveThePlainBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float edges[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 65504.0f, -65504.0f, -0.0f,
                           0.0f, 1.0f, 0.5f, 2.0f, -1e-3f, 6e-8f, 1e-4f, 0.99999f};
    constexpr int kEdges = static_cast<int>(sizeof edges / sizeof edges[0]);
    Plate plate = plateOf(GetParam(), 61, 3);
    const int channels = GetParam().channels;
    std::vector<float> pixel(channels);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 61; ++x) {
            plate.image.getpixel(x, y, pixel.data());
            for (int c = 0; c < std::min(channels, 4); ++c) pixel[c] = edges[(x * 5 + y * 3 + c * 7) % kEdges];
            plate.image.setpixel(x, y, pixel.data());
        }
    }
    const ModuleFrame plain = moduleFrame(plate, 1, Loops::Plain);
    const ModuleFrame lanes = moduleFrame(plate, 1, Loops::Fastest);
    EXPECT_EQ(lanes.image.bytes, plain.image.bytes);
    ASSERT_EQ(lanes.working.size(), plain.working.size());
    EXPECT_EQ(std::memcmp(lanes.working.data(), plain.working.data(), plain.working.size() * sizeof(float)), 0);
    const standin::Image result = resultOf(plain.image);
    Plate expected = plate;
    addModuleResult(expected, plain, result, ResultDepth::Plate, 1, Loops::Plain);
    Plate rendered = plate;
    addModuleResult(rendered, plain, result, ResultDepth::Plate, 1, Loops::Fastest);
    EXPECT_TRUE(bitsOf(rendered.image) == bitsOf(expected.image));
}

TEST_P(FrameLoops, ChannelsTheModuleLeftAloneKeepTheirBits) {
    const FrameCase &kind = GetParam();
    const Plate plate = plateOf(kind, 523, 21);
    const ModuleFrame frame = moduleFrame(plate);
    const standin::Image result = resultOf(frame.image);
    Plate rendered = plate;
    addModuleResult(rendered, frame, result, ResultDepth::Plate);
    int changed = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 523; ++x) {
            const uint8_t *before = frame.image.pixel(x, y);
            const uint8_t *after = result.pixel(x, y);
            const float alpha = kind.channels >= 4 ? plate.image.getchannel(x, y, 0, 3) : 1.0f;
            for (int c = 0; c < kind.channels; ++c) {
                const float was = plate.image.getchannel(x, y, 0, c);
                const float is = rendered.image.getchannel(x, y, 0, c);
                const bool colour = c < 3 && !(kind.associated && alpha == 0.0f);
                if (colour && before[c + 1] != after[c + 1]) {
                    changed += was != is ? 1 : 0;
                    continue;
                }
                EXPECT_EQ(std::memcmp(&was, &is, sizeof was), 0)
                    << "pixel " << x << "," << y << " channel " << c << ": " << was << " -> " << is;
            }
        }
    }
    EXPECT_GT(changed, 523 * 21);
}

// Both halves of the path run band by band around the module's render give the
// module the bytes, and the plate the bits, of the three steps one after the
// other: one band, bands in place over their neighbours' halo rows, bands of
// a row or two with outputs of their own and halos wider than themselves, the
// split the command picks; Uniform, and Grain, whose first bands are refused
// for a short halo and start again; lanes and the plain loops.
TEST_P(FrameLoops, BandByBandAroundTheRenderGivesTheBitsOfTheStepsInTurn) {
    const Plate plate = plateOf(GetParam(), 523, 61);
    EffectSession session(VOZEZUVA_MODULE_PATH, parseVariant("--variant", "float"));
    standin::EffectInstance &effect = session.effect();
    effect.params().setConstant(kParamHue, 5.0);
    effect.params().setConstant(kParamLightness, 10.0);
    effect.params().setConstant(kParamSaturation, 20.0);
    standin::RenderRequest request;
    request.layerWidth = 523;
    request.layerHeight = 61;
    request.originX = 3;
    request.originY = -2;
    struct Noise {
        const char *name;
        double kind;
        double grainSize;
    };
    struct Run {
        standin::BandSplit split;  // bands 0: the split renderPlate picks for `threads`
        Loops loops;
    };
    for (const Noise noise : {Noise{"Uniform", 1.0, 1.0}, Noise{"Grain", 3.0, 1.0}, Noise{"Grain4", 3.0, 4.0}}) {
        effect.params().setConstant(kParamNoise, noise.kind);
        effect.params().setConstant(kParamGrainSize, noise.grainSize * 65536.0);  // 16.16 in both variants
        // The band renders first, each noise's first run starting from the
        // previous noise's smoothing support (too short for Grain's bands).
        struct Rendered {
            std::string what;
            standin::CommandResult done;
            std::vector<uint8_t> bytes, output, plate;
        };
        std::vector<Rendered> rendered;
        ModuleFrame reused;  // kept from run to run, as a worker's frame is
        for (const Run run : {Run{{6, 3}, Loops::Fastest}, Run{{1, 1}, Loops::Fastest}, Run{{40, 4}, Loops::Plain},
                              Run{{61, 2}, Loops::Fastest}, Run{{0, 3}, Loops::Fastest}}) {
            // Buffers kept, bytes not: every run must make all of them.
            std::fill(reused.image.bytes.begin(), reused.image.bytes.end(), uint8_t{0x5A});
            Plate changed = plate;
            standin::Image output(523, 61);
            const standin::CommandResult done =
                run.split.bands == 0
                    ? renderPlate(effect, request, changed, reused, output, ResultDepth::Plate, run.split.threads)
                    : renderPlate(effect, request, changed, reused, output, ResultDepth::Plate, run.split, run.loops);
            rendered.push_back({std::string(noise.name) + ", " + std::to_string(run.split.bands) + " bands on " +
                                    std::to_string(run.split.threads) + " threads",
                                done, reused.image.bytes, output.bytes, bitsOf(changed.image)});
        }
        ModuleFrame frame = moduleFrame(plate, 1, Loops::Plain);
        standin::Image result(523, 61);
        ASSERT_EQ(effect.render(request, frame.image, result).code, 0);
        if (noise.kind == 3.0) {
            EXPECT_GT(effect.lastSmoothingSupport(), 0);
        }
        Plate expected = plate;
        addModuleResult(expected, frame, result, ResultDepth::Plate, 1, Loops::Plain);
        for (const Rendered &run : rendered) {
            ASSERT_EQ(run.done.code, 0) << run.what;
            EXPECT_TRUE(run.bytes == frame.image.bytes) << run.what;
            EXPECT_TRUE(run.output == result.bytes) << run.what;
            EXPECT_TRUE(run.plate == bitsOf(expected.image)) << run.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plates, FrameLoops,
    ::testing::Values(FrameCase{"HalfRgbaAssociatedLinear", OIIO::TypeDesc::HALF, 4, true, true},
                      FrameCase{"HalfRgbaDepthAssociatedLinear", OIIO::TypeDesc::HALF, 5, true, true},
                      FrameCase{"HalfRgbLinear", OIIO::TypeDesc::HALF, 3, false, true},
                      FrameCase{"HalfRgbaStraightSrgb", OIIO::TypeDesc::HALF, 4, false, false},
                      FrameCase{"HalfRgbaStraightLinear", OIIO::TypeDesc::HALF, 4, false, true},
                      FrameCase{"FloatRgbaAssociatedLinear", OIIO::TypeDesc::FLOAT, 4, true, true},
                      FrameCase{"Uint16RgbaStraightSrgb", OIIO::TypeDesc::UINT16, 4, false, false}),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::cli::plates
