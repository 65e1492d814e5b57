// The way back's quadratics per byte against the configuration's own
// transform: wherever a byte's quadratic is kept, it is within the curves'
// bound of the transform at every residual the way back can hand it, and the
// ends of the range map exactly where the transform maps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cli/plates/colour/plate_color.h"
#include "cli/plates/colour/result_curve.h"

namespace vozezuva::cli::plates {
namespace {

std::vector<float> transform(const OIIO::ColorProcessor &processor, const std::vector<float> &values) {
    std::vector<float> rgba;
    for (float v : values) rgba.insert(rgba.end(), {v, v, v, 1.0f});
    const int count = static_cast<int>(values.size());
    processor.apply(rgba.data(), count, 1, 4, sizeof(float), 4 * sizeof(float),
                    static_cast<OIIO::stride_t>(count) * 4 * sizeof(float));
    return rgba;
}

struct Pair {
    const char *from;
    const char *to;
    int firstServed;  // every byte from this one up keeps its quadratic
};

class ResultQuadratics : public ::testing::TestWithParam<Pair> {};

TEST_P(ResultQuadratics, StayWithinTheBoundOfTheTransform) {
    const Pair pair = GetParam();
    const OIIO::ColorProcessorHandle processor = colorProcessor(pair.from, pair.to);
    ASSERT_TRUE(processor);
    const ResultCurves *curves = resultCurvesBetween(pair.from, pair.to);
    ASSERT_NE(curves, nullptr);
    std::mt19937 random(3);
    // Residuals of a value quantised to its byte, a little past half a step
    // where rounding carries them; bytes 0 and 255 see only their half.
    std::uniform_real_distribution<float> residual(-0.502f, 0.502f);
    for (int a = 0; a < 256; ++a) {
        std::vector<float> u = {0.0f, -0.5f, 0.5f};
        for (int i = 0; i < 200; ++i) u.push_back(residual(random));
        for (float &r : u) r = std::clamp(r, a == 0 ? 0.0f : -1.0f, a == 255 ? 0.0f : 1.0f);
        std::vector<float> values;
        for (float r : u) values.push_back(static_cast<float>((a + static_cast<double>(r)) / 255.0));
        const std::vector<float> expected = transform(*processor, values);
        for (int c = 0; c < 3; ++c) {
            const ResultRecord &record = curves->records(c)[a];
            if (!recordFits(record)) {
                EXPECT_LT(a, pair.firstServed) << "byte " << a << " channel " << c << " has no quadratic";
                continue;
            }
            for (std::size_t i = 0; i < u.size(); ++i) {
                const float value = resultQuadratic(record.c0, record.c1, record.c2, u[i]);
                const float want = expected[4 * i + c];
                ASSERT_LE(std::fabs(value - want), 4e-5f * std::max(std::fabs(want), 1e-6f))
                    << "byte " << a << " residual " << u[i] << " channel " << c;
            }
        }
    }
    const std::vector<float> ends = transform(*processor, {0.0f, 1.0f});
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(curves->records(c)[0].c0, ends[c]);
        EXPECT_EQ(curves->records(c)[255].c0, ends[4 + c]);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ResultQuadratics,
                         ::testing::Values(Pair{"sRGB", "linear", 14}, Pair{"linear", "sRGB", 10}),
                         [](const auto &info) { return std::string(info.param.from) + "To" + info.param.to; });

TEST(ResultQuadratics, NoneForTheSameSpace) { EXPECT_EQ(resultCurvesBetween("sRGB", "srgb"), nullptr); }

}  // namespace
}  // namespace vozezuva::cli::plates
