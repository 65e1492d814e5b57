// The host's smoothing: the radius rule, what it leaves alone, its shape on
// small exact fixtures, a plain per-pixel reference for the running sums, and
// the operation's identity, fault and argument checks.
#include "standin/smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "standalone_host.h"
#include "standin/image.h"

namespace vozezuva::standin {
namespace {

using testing::StandaloneHost;

Image randomImage(int32_t width, int32_t height, int32_t padding, unsigned seed) {
    Image image(width, height, padding);
    std::mt19937 random(seed);
    for (uint8_t &b : image.bytes) b = static_cast<uint8_t>(random());
    return image;
}

// The blur exactly as smoothing.h states it, one window sum per value.
Image referenceSmooth(const Image &input, int32_t b) {
    Image out = input;
    const int32_t w = input.width;
    const int32_t h = input.height;
    for (int channel = 1; channel <= 3; ++channel) {
        std::vector<int> v(static_cast<std::size_t>(w * h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) v[y * w + x] = input.pixel(x, y)[channel];
        auto pass = [&](bool alongRows) {
            std::vector<int> next(v.size());
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int32_t k = -b; k <= b; ++k) {
                        const int32_t xx = alongRows ? std::clamp(x + k, 0, w - 1) : x;
                        const int32_t yy = alongRows ? y : std::clamp(y + k, 0, h - 1);
                        sum += v[yy * w + xx];
                    }
                    next[y * w + x] = (sum + b) / (2 * b + 1);
                }
            }
            v = next;
        };
        for (int i = 0; i < 3; ++i) pass(true);
        for (int i = 0; i < 3; ++i) pass(false);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) out.pixel(x, y)[channel] = static_cast<uint8_t>(v[y * w + x]);
    }
    return out;
}

TEST(SmoothingRadiusTest, RadiusIsGRoundedHalfUpAndCapped) {
    struct Case {
        double g;
        int32_t radius;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{-1.0, 0}, Case{0.0, 0}, Case{nan, 0}, Case{-inf, 0}, Case{0.49, 0},
                         Case{0.5, 1}, Case{1.0, 1}, Case{1.49, 1}, Case{1.5, 2}, Case{10.0, 10},
                         Case{1e12, kMaxSmoothingRadius}, Case{inf, kMaxSmoothingRadius}}) {
        EXPECT_EQ(smoothingBoxRadius(c.g), c.radius) << c.g;
    }
}

TEST(SmoothingTest, NoRadiusLeavesTheImageUnchanged) {
    const Image original = randomImage(9, 7, 4, 1);
    for (double g : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 0.25}) {
        Image image = original;
        ASSERT_EQ(smoothColourBytes(image.world(), g), 0);
        EXPECT_EQ(image.bytes, original.bytes) << g;
    }
}

TEST(SmoothingTest, MatchesThePlainReference) {
    struct Case {
        int32_t width, height, padding;
        double g;
    };
    // Odd sizes, row padding, and radii up to far beyond the image; one column,
    // one row, lines long enough for the unclamped middle of a pass, and radii
    // on both sides of 64, where the divisor 2b + 1 passes 128.
    for (const Case c : {Case{1, 1, 0, 1.0}, Case{13, 7, 8, 1.0}, Case{13, 7, 0, 2.0},
                         Case{6, 11, 4, 5.0}, Case{7, 5, 12, 40.0}, Case{1, 9, 0, 2.0},
                         Case{9, 1, 4, 2.0}, Case{67, 33, 4, 3.0}, Case{150, 140, 0, 63.0},
                         Case{150, 140, 8, 64.0}, Case{40, 30, 0, 200.0}}) {
        const Image original = randomImage(c.width, c.height, c.padding, 7);
        Image image = original;
        ASSERT_EQ(smoothColourBytes(image.world(), c.g), 0);
        const Image expected = referenceSmooth(original, smoothingBoxRadius(c.g));
        EXPECT_EQ(image.bytes, expected.bytes) << c.width << "x" << c.height << " g " << c.g;
    }
}

// Random shapes and radii, on both builds of the blur: heights on both sides
// of 2b + 2, the rows the column passes keep, and of multiples of 4, the rows
// the passes along the rows take at once; widths from one pixel to a few of
// the stretches of pixels a pass along the rows divides at once.
TEST(SmoothingTest, BothBuildsMatchThePlainReferenceOnRandomShapes) {
    std::mt19937 random(2024);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t b = 1 + static_cast<int32_t>(random() % (trial % 8 == 0 ? 70 : 12));
        const int32_t width = 1 + static_cast<int32_t>(random() % 100);
        const int32_t height =
            trial % 3 == 0 ? std::max<int32_t>(1, 2 * b + 2 + static_cast<int32_t>(random() % 5) - 2)
                           : 1 + static_cast<int32_t>(random() % 40);
        const int32_t padding = static_cast<int32_t>(random() % 3) * 4;
        const Image original = randomImage(width, height, padding, random());
        const Image expected = referenceSmooth(original, b);
        for (SmoothingBuild build : {SmoothingBuild::Best, SmoothingBuild::Baseline}) {
            Image image = original;
            ASSERT_EQ(smoothColourBytes(image.world(), b, build), 0);
            ASSERT_EQ(image.bytes, expected.bytes)
                << width << "x" << height << " padding " << padding << " b " << b << " build "
                << (build == SmoothingBuild::Best ? "best" : "baseline");
        }
    }
}

// Only some rows wanted, as a band wants its own rows and not its halo rows:
// those rows exactly as in the whole image's smoothing, every other byte
// unchanged. Random spans anywhere in random shapes (touching either edge,
// within 3b of it or not, one row, none, and spans reaching past the image,
// which are clipped), on both builds.
TEST(SmoothingTest, WantedRowsMatchTheWholeImageAndTheRestIsLeft) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t b = 1 + static_cast<int32_t>(random() % (trial % 10 == 0 ? 70 : 6));
        const int32_t width = 1 + static_cast<int32_t>(random() % 30);
        const int32_t height = 1 + static_cast<int32_t>(random() % 50);
        const int32_t padding = static_cast<int32_t>(random() % 2) * 8;
        const int32_t first = static_cast<int32_t>(random() % (height + 3)) - 1;
        const int32_t end = first + static_cast<int32_t>(random() % (height + 2)) - 1;
        const Image original = randomImage(width, height, padding, random());
        const Image whole = referenceSmooth(original, b);
        Image expected = original;
        for (int32_t y = std::max(first, 0); y < std::min(end, height); ++y) {
            std::copy_n(whole.pixel(0, y), width * 4, expected.pixel(0, y));
        }
        for (SmoothingBuild build : {SmoothingBuild::Best, SmoothingBuild::Baseline}) {
            Image image = original;
            ASSERT_EQ(smoothColourBytes(image.world(), b, RowSpan{first, end}, build), 0);
            ASSERT_EQ(image.bytes, expected.bytes)
                << width << "x" << height << " rows " << first << ".." << end << " b " << b
                << " build " << (build == SmoothingBuild::Best ? "best" : "baseline");
        }
    }
}

TEST(SmoothingTest, AlphaAndRowPaddingAreUntouched) {
    const Image original = randomImage(10, 6, 12, 3);
    Image image = original;
    ASSERT_EQ(smoothColourBytes(image.world(), 3.0), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) EXPECT_EQ(image.pixel(x, y)[0], original.pixel(x, y)[0]);
        for (int32_t p = image.width * 4; p < image.rowBytes; ++p) {
            EXPECT_EQ(image.bytes[y * image.rowBytes + p], original.bytes[y * original.rowBytes + p]);
        }
    }
    EXPECT_NE(image.bytes, original.bytes);
}

TEST(SmoothingTest, ConstantChannelsStayConstant) {
    for (double g : {1.0, 3.0, 100.0}) {
        Image image(8, 5);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                uint8_t *p = image.pixel(x, y);
                p[0] = static_cast<uint8_t>(x * 30);
                p[1] = 10;
                p[2] = 200;
                p[3] = 255;
            }
        }
        const Image original = image;
        ASSERT_EQ(smoothColourBytes(image.world(), g), 0);
        EXPECT_EQ(image.bytes, original.bytes) << g;
    }
}

TEST(SmoothingTest, SingleBrightPixelSpreadsSymmetrically) {
    constexpr int32_t kSize = 21;
    constexpr int32_t kCentre = 10;
    Image image(kSize, kSize);
    image.pixel(kCentre, kCentre)[2] = 255;
    ASSERT_EQ(smoothColourBytes(image.world(), 2.0), 0);
    long sum = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const int value = image.pixel(x, y)[2];
            sum += value;
            EXPECT_EQ(value, image.pixel(2 * kCentre - x, y)[2]) << x << "," << y;
            EXPECT_EQ(value, image.pixel(x, 2 * kCentre - y)[2]) << x << "," << y;
            // Three passes of radius 2 reach 6 pixels along each axis, no further.
            if (std::abs(x - kCentre) > 6 || std::abs(y - kCentre) > 6) {
                EXPECT_EQ(value, 0);
            }
            EXPECT_EQ(image.pixel(x, y)[1], 0);  // other channels stay black
        }
    }
    EXPECT_LT(image.pixel(kCentre, kCentre)[2], 255);
    EXPECT_GT(image.pixel(kCentre + 1, kCentre + 1)[2], 0);
    EXPECT_NEAR(static_cast<double>(sum), 255.0, 255.0 * 0.2);
}

TEST(SmoothingTest, RefusesImagesItCannotWalk) {
    Image image(4, 4);
    PixelWorld overlapping = image.world();
    overlapping.rowBytes = 8;
    EXPECT_EQ(smoothColourBytes(overlapping, 1.0), kHostErrorBadImage);
    PixelWorld empty{};
    EXPECT_EQ(smoothColourBytes(empty, 1.0), 0);
}

// The operation as the plug-in reaches it: findHostOperation, then the call.
class SmoothingOperationTest : public ::testing::Test {
protected:
    StandaloneHost host;
    HostInput in{};
    HostOutput out{};
    const int32_t weights[3] = {333, 666, 999};
    Image image = randomImage(12, 9, 0, 5);

    void SetUp() override { bindHostServices(in, host.state, true); }
    HostError smooth(double g) {
        HostSmoothingOperation operation = nullptr;
        const HostError found = services::findHostOperation(in.effectRef, 1, 1, -2, &operation);
        if (found != 0) return found;
        PixelWorld world = image.world();
        return operation(&in, &out, g, weights, 126, &world);
    }
};

TEST_F(SmoothingOperationTest, BlursAndRecordsItsArguments) {
    const Image original = image;
    ASSERT_EQ(smooth(1.0), 0);
    EXPECT_EQ(image.bytes, referenceSmooth(original, 1).bytes);
    ASSERT_EQ(host.state.operationRequests.size(), 1u);
    EXPECT_EQ(host.state.operationRequests[0].id, -2);
    ASSERT_EQ(host.state.smoothingCalls.size(), 1u);
    const SmoothingCall &call = host.state.smoothingCalls[0];
    EXPECT_EQ(call.g, 1.0);
    EXPECT_EQ(call.weights[2], 999);
    EXPECT_EQ(call.level, 126);
    EXPECT_EQ(call.width, 12);
}

TEST_F(SmoothingOperationTest, IdentityAndInjectedFailureLeaveTheImage) {
    const Image original = image;
    host.options.smoothing = Smoothing::Identity;
    EXPECT_EQ(smooth(4.0), 0);
    EXPECT_EQ(image.bytes, original.bytes);
    host.options.smoothing = Smoothing::Blur;
    host.options.faults.smoothingError = 21;
    EXPECT_EQ(smooth(4.0), 21);
    EXPECT_EQ(image.bytes, original.bytes);
}

TEST_F(SmoothingOperationTest, LookupErrorsAndNullArguments) {
    HostSmoothingOperation operation = nullptr;
    EXPECT_EQ(services::findHostOperation(in.effectRef, 1, 1, -3, &operation), kHostErrorUnknownOperation);
    EXPECT_EQ(operation, nullptr);
    EXPECT_EQ(services::findHostOperation(in.effectRef, 1, 1, -2, nullptr), kHostErrorBadArgument);
    host.options.faults.findOperationError = 17;
    EXPECT_EQ(services::findHostOperation(in.effectRef, 1, 1, -2, &operation), 17);
    EXPECT_EQ(operation, nullptr);

    PixelWorld world = image.world();
    EXPECT_EQ(services::smoothingOperation(&in, &out, 1.0, nullptr, 126, &world), kHostErrorBadArgument);
    EXPECT_EQ(services::smoothingOperation(&in, &out, 1.0, weights, 126, nullptr), kHostErrorBadArgument);
    EXPECT_EQ(services::smoothingOperation(nullptr, &out, 1.0, weights, 126, &world), kHostErrorBadArgument);
}

}  // namespace
}  // namespace vozezuva::standin
