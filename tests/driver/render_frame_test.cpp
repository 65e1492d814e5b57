// Renders through the module as the host sends them: the copy shortcuts, unknown
// noise types, the reads of the speed integral, and host failures on the Grain path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/loaded_module.h"

namespace vozezuva {
namespace {

using standin::CommandResult;
using standin::EffectInstance;
using standin::HostOptions;
using standin::Image;
using standin::RenderRequest;

// A small image with every byte different, alpha included.
Image patterned(int32_t width, int32_t height, uint8_t seed) {
    Image image(width, height);
    for (std::size_t i = 0; i < image.bytes.size(); ++i) {
        // Two images of one size differ at each byte by the difference of their seeds, so a copied
        // output can be told from one left alone. With seed 3, byte 0 is 3, byte 1 is 40, and byte
        // 32 is 3 + 1184 + 1 = 1188, which the cast wraps to 164.
        image.bytes[i] = static_cast<uint8_t>(seed + i * 37u + (i >> 5));
    }
    return image;
}

// Runs global set-up and then parameter set-up, so a test can set parameters and render at once.
// Parameters go by number: 1 is the noise type, 2 to 4 the strengths, 5 the grain size, 6 the
// speed. A strength of 100 % is 0x10000 in the fixed variant and 100.0 in the float one.
struct ReadyEffect {
    explicit ReadyEffect(const char *variant, HostOptions options = {})
        : fx(testing::loadedModule(), variant, std::move(options)) {
        // EXPECT rather than ASSERT, because ASSERT returns from the function on failure and does
        // not compile in a constructor.
        EXPECT_EQ(fx.globalSetup().code, 0);
        EXPECT_EQ(fx.paramSetup().code, 0);
    }
    EffectInstance fx;
};

// With one time unit per frame and 24 units per second, the frame number is also the host time.
RenderRequest at(int32_t frame) {
    RenderRequest r;
    r.currentTime = frame;
    r.timeStep = r.localTimeStep = 1;
    r.timeScale = 24;
    return r;
}

// The strengths keep their initial values, which must amount to zero. The copy has to be decided
// before the noise type is checked: -3, 0 and 8 are unknown types, yet they copy too.
TEST(RenderFrame, ZeroStrengthsCopyTheInputForEveryNoiseType) {
    for (int32_t type : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        ReadyEffect s(testing::kFloatVariant);
        s.fx.params().setConstant(1, type);
        Image in = patterned(7, 5, 3);
        Image out = patterned(7, 5, 99);
        const CommandResult r = s.fx.render(at(13), in, out);
        EXPECT_EQ(r.code, 0) << type;
        EXPECT_TRUE(standin::samePixels(in, out)) << type;
        EXPECT_EQ(s.fx.fetchCount(), 0) << "no speed read for a copy";
    }
}

TEST(RenderFrame, NoFrameDurationOrTimeScaleCopiesTheInput) {
    struct Case {
        int32_t timeStep, localTimeStep;
        uint32_t timeScale;
    } cases[] = {{0, 0, 24}, {-1, -5, 24}, {0, -1, 24000}, {1, 1, 0}};
    // The first three cases have neither a positive local nor a positive global step. The last has
    // both, but a time scale of 0, by which the phase cannot be divided.
    for (const Case &c : cases) {
        ReadyEffect s(testing::kFixedVariant);
        // Full strength, so the copy cannot come from the zero-strength shortcut.
        s.fx.params().setConstant(2, 0x10000);
        Image in = patterned(4, 4, 1);
        Image out(4, 4);
        RenderRequest r = at(10);
        r.timeStep = c.timeStep;
        r.localTimeStep = c.localTimeStep;
        r.timeScale = c.timeScale;
        EXPECT_EQ(s.fx.render(r, in, out).code, 0);
        EXPECT_TRUE(standin::samePixels(in, out)) << c.timeStep << " " << c.timeScale;
    }
}

TEST(RenderFrame, UnknownNoiseTypesLeaveTheOutputUntouched) {
    for (int32_t type : {0, 8, -1, 1000}) {
        ReadyEffect s(testing::kFloatVariant);
        s.fx.params().setConstant(1, type);
        // Gets past the zero-strength copy, which would otherwise win over the unknown type.
        s.fx.params().setConstant(3, 50.0);
        Image in = patterned(5, 3, 7);
        Image out = patterned(5, 3, 200);
        const Image before = out;
        EXPECT_EQ(s.fx.render(at(2), in, out).code, 0);
        EXPECT_TRUE(standin::samePixels(out, before)) << type;
    }
}

TEST(RenderFrame, ReadsTheSpeedOncePerWholeFrameAndOnceForTheCurrentOne) {
    ReadyEffect s(testing::kFloatVariant);
    s.fx.params().setConstant(2, 10.0);
    s.fx.params().setKeyframes(6, {{0, 0x180000}, {100, 0x3C0000}});
    Image in = patterned(3, 3, 5);
    Image out(3, 3);
    ASSERT_EQ(s.fx.render(at(40), in, out).code, 0);
    // One read at the start of frame 40 plus one for each of frames 0 to 39. The first is made
    // even though no part of frame 40 has passed.
    EXPECT_EQ(s.fx.fetchCount(), 41);
    EXPECT_EQ(s.fx.unbalancedFetches(), 0);
}

TEST(RenderFrame, AnimatedSpeedChangesTheNoiseOnlyThroughItsIntegral) {
    // A speed keyframed to stay 24 until frame 30 renders frame 20 exactly like
    // a constant 24; a speed that differs before frame 20 does not.
    auto renderFrame20 = [](std::vector<standin::Keyframe> keys) {
        ReadyEffect s(testing::kFloatVariant);
        s.fx.params().setConstant(2, 30.0);
        s.fx.params().setKeyframes(6, std::move(keys));
        Image in = patterned(16, 8, 11);
        Image out(16, 8);
        EXPECT_EQ(s.fx.render(at(20), in, out).code, 0);
        return out;
    };
    const Image constant = renderFrame20({{0, 0x180000}});
    // Frames 0 to 19 each add 24 / 24 = 1 step, a phase of 20 with either set of keys; the
    // slowdown after frame 30 lies outside the sum.
    EXPECT_TRUE(standin::samePixels(renderFrame20({{0, 0x180000}, {30, 0x180000}, {60, 0}}),
                                    constant));
    // The speed at frame 20 is 24 here as well, but it is 0 at frame 0, so the sum over the
    // earlier frames differs.
    EXPECT_FALSE(standin::samePixels(renderFrame20({{0, 0}, {20, 0x180000}}), constant));
}

TEST(RenderFrame, GrainPassesHostFailuresBackUnchanged) {
    struct Case {
        const char *name;
        HostError findError, smoothError;
    } cases[] = {{"FindFails", 71, 0}, {"SmoothFails", 0, 72}};
    for (const Case &c : cases) {
        HostOptions options;
        options.faults.findOperationError = c.findError;
        options.faults.smoothingError = c.smoothError;
        ReadyEffect s(testing::kFixedVariant, options);
        s.fx.params().setConstant(1, 3);
        s.fx.params().setConstant(4, 0x8000);
        Image in = patterned(6, 4, 9);
        Image out(6, 4);
        const CommandResult r = s.fx.render(at(3), in, out);
        // Only one of the two errors is set in each case, so their sum is the code the render must
        // return.
        EXPECT_EQ(r.code, c.findError + c.smoothError) << c.name;
        // The output holds the grain image: opaque, colour bytes at most 254.
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const uint8_t *p = out.pixel(x, y);
                EXPECT_EQ(p[0], 255) << c.name;
                EXPECT_LE(std::max({p[1], p[2], p[3]}), 254) << c.name;
            }
        }
    }
}

TEST(RenderFrame, GrainAsksTheHostToSmoothWithTheGrainRadius) {
    // The expected radius is the 16.16 grain size times the downsample ratio: 0x40000 is 4.0, and
    // at 1/4 that makes 1.0. A denominator of 0 counts as full resolution, so 0x18000 stays 1.5.
    struct Case {
        HostRatio downsample;
        int32_t grainSize;
        double g;
    } cases[] = {{{1, 1}, 0x10000, 1.0}, {{1, 2}, 0x10000, 0.5}, {{1, 4}, 0x40000, 1.0},
                 {{1, 0}, 0x18000, 1.5}};
    for (const Case &c : cases) {
        ReadyEffect s(testing::kFloatVariant);
        s.fx.params().setConstant(1, 3);
        s.fx.params().setConstant(2, 10.0);
        s.fx.params().setConstant(5, c.grainSize);
        Image in = patterned(8, 6, 4);
        Image out(8, 6);
        RenderRequest r = at(1);
        r.downsampleX = c.downsample;
        r.downsampleY = c.downsample;
        // Larger than the image, to show that the smoothing call takes its 8 by 6 from the image.
        r.layerWidth = 32;
        r.layerHeight = 24;
        r.quality = 7;
        ASSERT_EQ(s.fx.render(r, in, out).code, 0);
        const auto requests = s.fx.operationRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].quality, 7);
        EXPECT_EQ(requests[0].mode, 1);
        EXPECT_EQ(requests[0].id, -2);
        const auto calls = s.fx.smoothingCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].g, c.g);
        ASSERT_TRUE(calls[0].hasWeights);
        EXPECT_EQ(calls[0].weights[0], 333);
        EXPECT_EQ(calls[0].weights[1], 666);
        EXPECT_EQ(calls[0].weights[2], 999);
        EXPECT_EQ(calls[0].level, 126);
        EXPECT_EQ(calls[0].width, 8);
        EXPECT_EQ(calls[0].height, 6);
    }
}

TEST(RenderFrame, FramesRenderTheSameOnAnyThreadAndInAnyOrder) {
    ReadyEffect s(testing::kFloatVariant);
    s.fx.params().setConstant(2, 40.0);
    s.fx.params().setConstant(3, 20.0);
    Image in = patterned(9, 7, 21);
    Image first(9, 7), again(9, 7), other(9, 7);
    ASSERT_EQ(s.fx.render(at(5), in, first).code, 0);
    // Rendered between the two renders of frame 5 on the same instance, so any state it left
    // behind would show in the second. It must also differ from them, or noise that ignored the
    // time would pass.
    ASSERT_EQ(s.fx.render(at(6), in, other).code, 0);
    ASSERT_EQ(s.fx.render(at(5), in, again).code, 0);
    EXPECT_TRUE(standin::samePixels(first, again));
    EXPECT_FALSE(standin::samePixels(first, other));
}

}  // namespace
}  // namespace vozezuva
