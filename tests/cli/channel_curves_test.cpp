// The sampled colour curves against the configuration's own transform, over
// the whole float range a plate can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cli/plates/channel_curves.h"
#include "cli/plates/plate_color.h"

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

INSTANTIATE_TEST_SUITE_P(BuiltIn, CurvesAgainstTransform,
                         ::testing::Values(std::make_pair("linear", "sRGB"),
                                           std::make_pair("sRGB", "linear")));

TEST(ChannelCurves, SameSpaceIsTheIdentity) {
    EXPECT_FALSE(colorProcessor("sRGB", "srgb"));
    EXPECT_TRUE(ChannelCurves(nullptr).identity());
}

}  // namespace
}  // namespace vozezuva::cli::plates
