// The per-channel rounding rules between working values and the module's bytes,
// with expected values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cli/plates/frame/plate_lanes.h"
#include "cli/plates/frame/plate_pixels.h"

namespace vozezuva::cli::plates {
namespace {

TEST(PlatePixels, QuantiseRoundsToNearestAndClamps) {
    struct Case {
        float value;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case &c : {Case{0.0f, 0}, Case{-0.2f, 0}, Case{nan, 0}, Case{1.0f, 255}, Case{7.5f, 255},
                          Case{0.5f / 255.0f, 1},             // a half step rounds up
                          Case{0.49f / 255.0f, 0}, Case{127.5f / 255.0f, 128},
                          Case{127.49f / 255.0f, 127}, Case{254.6f / 255.0f, 255}}) {
        EXPECT_EQ(quantise(c.value), c.expected) << c.value;
    }
}

TEST(PlatePixels, EveryByteQuantisesBackToItself) {
    for (int byte = 0; byte <= 255; ++byte) {
        EXPECT_EQ(quantise(static_cast<float>(byte) / 255.0f), byte);
    }
}

TEST(PlatePixels, AddChangeKeepsUnchangedValuesAndTheirExcess) {
    struct Case {
        float value;
        int before, after;
        float expected;
    };
    for (const Case &c : {
             Case{0.123456789f, 31, 31, 0.123456789f},   // unchanged: the exact value
             Case{3.5f, 255, 255, 3.5f},                  // excess above 1 untouched
             Case{-0.25f, 0, 0, -0.25f},
             Case{0.2f, 51, 61, 0.2f + 10.0f / 255.0f},  // the module's change added
             Case{3.5f, 255, 245, 3.5f - 10.0f / 255.0f},  // excess kept through a change
             Case{-0.25f, 0, 10, -0.25f + 10.0f / 255.0f},
             // 0.998 quantises to 254 (254.49 rounds down); a change of
             // one step would overshoot 1 and is held there, and likewise at 0.
             Case{0.998f, 254, 255, 1.0f},
             Case{0.0025f, 1, 0, 0.0f},
         }) {
        EXPECT_EQ(addChange(c.value, static_cast<uint8_t>(c.before), static_cast<uint8_t>(c.after)),
                  c.expected)
            << c.value << " " << c.before << " -> " << c.after;
    }
}

// The change of every step count, one at a time and eight lanes at a time,
// has the bits of the float division it stands for.
TEST(PlatePixels, StepsHaveTheBitsOfTheDivision) {
    for (int steps = -255; steps <= 255; ++steps) {
        const float quotient = static_cast<float>(steps) / 255.0f;
        const float change = stepsOf255(static_cast<float>(steps));
        EXPECT_EQ(std::memcmp(&quotient, &change, sizeof quotient), 0) << steps;
    }
#if VOZEZUVA_PLATE_LANES
    for (int first = -255; first <= 255; first += lanes::kLanes) {
        lanes::F32 steps;
        for (int lane = 0; lane < lanes::kLanes; ++lane) steps[lane] = static_cast<float>(std::min(first + lane, 255));
        const lanes::F32 changes = stepsOf255(steps);
        for (int lane = 0; lane < lanes::kLanes; ++lane) {
            const float quotient = steps[lane] / 255.0f;
            const float change = changes[lane];
            EXPECT_EQ(std::memcmp(&quotient, &change, sizeof quotient), 0) << steps[lane];
        }
    }
#endif
}

TEST(PlatePixels, UnpremultiplyLeavesZeroAlphaAlone) {
    EXPECT_EQ(unpremultiplied(0.25f, 0.5f), 0.5f);
    EXPECT_EQ(unpremultiplied(0.3f, 0.0f), 0.3f);
    EXPECT_EQ(unpremultiplied(0.3f, std::numeric_limits<float>::quiet_NaN()), 0.3f);
}

}  // namespace
}  // namespace vozezuva::cli::plates
