// The sampled colour curves against the configuration's own transform, over
// the whole float range a plate can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cli/plates/colour/channel_curves.h"
#include "cli/plates/colour/plate_color.h"
#include "cli/plates/frame/plate_lanes.h"

namespace vozezuva::cli::plates {
namespace {

class CurvesAgainstTransform
    : public ::testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(CurvesAgainstTransform, AgreeWithinTheTablesResolution) {
    const auto [from, to] = GetParam();
    const OIIO::ColorProcessorHandle processor = colorProcessor(from, to);
    ASSERT_TRUE(processor);
    const ChannelCurves curves(processor);
    std::mt19937 random(7);
    std::vector<float> values;
    for (float v : {0.0f, 1.0f, 0.5f, 0.0031308f, 0.04045f, -0.0f, 1e-30f, 65504.0f}) values.push_back(v);
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    std::uniform_real_distribution<float> exponent(-20.0f, 8.0f);
    for (int i = 0; i < 3000; ++i) {
        values.push_back(unit(random));
        values.push_back(std::exp2(exponent(random)));
    }
    std::vector<float> expected;
    for (float v : values) {
        expected.insert(expected.end(), {v, v, v, 0.5f});
    }
    std::vector<float> actual = expected;
    processor->apply(expected.data(), static_cast<int>(values.size()), 1, 4, sizeof(float),
                     4 * sizeof(float), static_cast<OIIO::stride_t>(expected.size()) * sizeof(float));
    curves.apply(actual.data(), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const float tolerance = 4e-5f * std::max(1.0f, std::fabs(expected[i])) + 1e-9f;
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "value " << values[i / 4] << " channel " << i % 4;
    }
}

// The fitted octaves may replace the table only where they are no further from
// the transform: over every 512th float from 2^-12 to 128 (and their negatives),
// the largest relative distance is no more than the table's.
TEST_P(CurvesAgainstTransform, FittedCurvesAreNoFurtherFromTheTransformThanTheTable) {
    const auto [from, to] = GetParam();
    const OIIO::ColorProcessorHandle processor = colorProcessor(from, to);
    const ChannelCurves curves(processor);
    ASSERT_NE(curves.octaves(0), nullptr);
    EXPECT_NE(curves.octaves(0)->fitted, 0u) << "no octave was fitted";
    std::vector<float> values;
    for (uint32_t bits = bitsOfFloat(std::ldexp(1.0f, -12)); bits < bitsOfFloat(128.0f); bits += 512) {
        values.push_back(floatOfBits(bits));
        values.push_back(-floatOfBits(bits));
    }
    std::vector<float> expected;
    for (float v : values) expected.insert(expected.end(), {v, v, v, 1.0f});
    std::vector<float> fitted = expected;
    processor->apply(expected.data(), static_cast<int>(values.size()), 1, 4, sizeof(float),
                     4 * sizeof(float), static_cast<OIIO::stride_t>(expected.size()) * sizeof(float));
    curves.apply(fitted.data(), static_cast<int>(values.size()));
    double fittedWorst = 0.0;
    double tableWorst = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const double e = expected[i * 4 + c];
            const double floor = std::max(std::fabs(e), 1e-6);
            fittedWorst = std::max(fittedWorst, std::fabs(fitted[i * 4 + c] - e) / floor);
            tableWorst = std::max(tableWorst, std::fabs(curves.tabled(c, values[i]) - e) / floor);
        }
    }
    EXPECT_LE(fittedWorst, tableWorst);
    EXPECT_LT(fittedWorst, 4e-5);
}

// Eight lanes at a time give the one-value loop's bits, for values in every
// part of the curve: the toe and its ends, each octave's ends, past the last
// octave, zeros, subnormals, infinities and NaN.
TEST_P(CurvesAgainstTransform, EightLanesGiveThePlainBits) {
    if (!plateLanesAvailable()) GTEST_SKIP() << "this processor has no AVX2 and F16C";
    const auto [from, to] = GetParam();
    const ChannelCurves curves(colorProcessor(from, to));
    const OctaveCurve &octaves = *curves.octaves(0);
    std::vector<float> values = {0.0f, -0.0f, 1e-40f, -1e-40f, 1e-30f, 65504.0f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), octaves.toeHigh,
                                 std::nextafter(octaves.toeHigh, 0.0f), octaves.toeLow};
    for (int octave = -1; octave <= OctaveCurve::kOctaves; ++octave) {
        const float start = floatOfBits((octaves.firstExponent + octave) << 23);
        values.insert(values.end(), {start, std::nextafter(start, 0.0f), -start});
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-0.2f, 1.5f);
    std::uniform_int_distribution<uint32_t> anyBits;
    for (int i = 0; i < 4000; ++i) values.push_back(unit(random));
    for (int i = 0; i < 1000; ++i) values.push_back(floatOfBits(anyBits(random)));
    // Runs of one octave too, where the lanes share their coefficients.
    for (int i = 0; i < 1000; ++i) values.push_back(0.25f + static_cast<float>(i) / 8000.0f);
    std::shuffle(values.begin(), values.begin() + 2000, random);
    // Row pieces (256 values) whose octaves span one octave (where the lanes
    // share their coefficients), two and four (where they pick within each
    // half of the register), five and eight (where they pick from a window of
    // eight), and nine, where they cannot; from below the first octave to past
    // the last, with values of the toe and negative ones among them (which do
    // not count towards the span), or without negative ones (where no lane
    // needs the table within the curve's octaves).
    values.resize((values.size() + 255) / 256 * 256, 0.5f);
    for (int octave = -1; octave <= OctaveCurve::kOctaves; ++octave) {
        for (const int span : {1, 2, 4, 5, 8, 9}) {
            for (const bool negative : {true, false}) {
                const float start = floatOfBits((octaves.firstExponent + octave) << 23);
                for (int k = 0; k < 256; ++k) {
                    float value = start * std::exp2(static_cast<float>(span) * static_cast<float>(k) / 256.0f);
                    if (k % 16 == 5) value = octaves.toeHigh * static_cast<float>(k) / 256.0f;
                    if (k % 16 == 9 && negative) value = -value;
                    values.push_back(value);
                }
            }
        }
    }
    // A piece of the toe's upper end and its neighbours among values of the
    // octaves above it, none negative.
    const float toeEnds[3] = {octaves.toeHigh, std::nextafter(octaves.toeHigh, 0.0f),
                              std::nextafter(octaves.toeHigh, 1.0f)};
    for (int k = 0; k < 256; ++k) {
        values.push_back(k % 4 == 0 ? toeEnds[k / 4 % 3]
                                    : octaves.toeHigh * std::exp2(7.0f * static_cast<float>(k) / 256.0f));
    }
    for (const int count : {static_cast<int>(values.size()), 13, 7}) {
        std::vector<float> plain(values.begin(), values.begin() + count);
        std::vector<float> lanes = plain;
        std::vector<float> green = plain, blue = plain, laneGreen = plain, laneBlue = plain;
        curves.applyPlanes(plain.data(), green.data(), blue.data(), count, Loops::Plain);
        curves.applyPlanes(lanes.data(), laneGreen.data(), laneBlue.data(), count, Loops::Fastest);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(bitsOfFloat(lanes[i]), bitsOfFloat(plain[i])) << "value " << values[i];
            ASSERT_EQ(bitsOfFloat(laneBlue[i]), bitsOfFloat(blue[i])) << "value " << values[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, CurvesAgainstTransform,
                         ::testing::Values(std::make_pair("linear", "sRGB"),
                                           std::make_pair("sRGB", "linear")));

TEST(ChannelCurves, SameSpaceIsTheIdentity) {
    EXPECT_FALSE(colorProcessor("sRGB", "srgb"));
    EXPECT_TRUE(ChannelCurves(nullptr).identity());
}

}  // namespace
}  // namespace vozezuva::cli::plates
