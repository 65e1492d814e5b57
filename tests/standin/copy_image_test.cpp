/*
 * Checks services::copyImage on pixel worlds that view images owned by the tests: which bytes
 * arrive, which must stay, and which code comes back for bad arguments. The copying tests fill a
 * source with a pattern that depends on position, take a world of each image, copy, and compare
 * the images themselves. The fixture's host supplies a reference for the first call only; the
 * other calls pass null there and must behave the same.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "standalone_host.h"
#include "standin/image.h"

namespace vozezuva::standin {
namespace {

using testing::StandaloneHost;

// Each byte is y * 64 + x * 4 + c, so a shifted row, column or channel shows: channel 3 of pixel
// (2, 1) is 64 + 8 + 3 = 75. Values stay distinct up to 16 pixels wide and 4 rows high, then
// repeat as the byte wraps.
void fillPattern(Image &image) {
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < 4; ++c) image.pixel(x, y)[c] = static_cast<uint8_t>(y * 64 + x * 4 + c);
        }
    }
}

class CopyImageTest : public ::testing::Test {
protected:
    StandaloneHost host;
};

TEST_F(CopyImageTest, CopiesRowByRowAcrossDifferentRowBytes) {
    Image source(5, 3, 12);
    Image destination(5, 3, 0);
    fillPattern(source);
    PixelWorld from = source.world();
    PixelWorld to = destination.world();
    ASSERT_EQ(services::copyImage(host.state.reference(), &from, &to, nullptr, nullptr), 0);
    EXPECT_TRUE(samePixels(source, destination));

    Image padded(5, 3, 20);
    // The pattern peaks at 147 for a 5 x 3 image, so 0xEE (238) can only be a byte the copy left
    // alone.
    std::fill(padded.bytes.begin(), padded.bytes.end(), 0xEE);
    PixelWorld back = padded.world();
    ASSERT_EQ(services::copyImage(nullptr, &to, &back, nullptr, nullptr), 0);
    EXPECT_TRUE(samePixels(source, padded));
    EXPECT_EQ(padded.bytes[5 * 4], 0xEE);  // the padding after row 0 untouched
}

TEST_F(CopyImageTest, CopiesOnlyTheOverlapOfDifferentSizes) {
    Image source(4, 2);
    Image destination(2, 5);
    fillPattern(source);
    std::fill(destination.bytes.begin(), destination.bytes.end(), 0xEE);
    PixelWorld from = source.world();
    PixelWorld to = destination.world();
    ASSERT_EQ(services::copyImage(nullptr, &from, &to, nullptr, nullptr), 0);
    for (int32_t y = 0; y < destination.height; ++y) {
        for (int32_t x = 0; x < destination.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The overlap is 2 x 2: the source's columns 2 and 3 are dropped, and destination
                // rows 2 to 4 keep the fill.
                const uint8_t expected = y < 2 ? source.pixel(x, y)[c] : 0xEE;
                EXPECT_EQ(destination.pixel(x, y)[c], expected) << x << "," << y;
            }
        }
    }
}

TEST_F(CopyImageTest, RefusesNullAndMalformedImages) {
    Image image(3, 3);
    PixelWorld good = image.world();
    PixelWorld overlapping = good;
    // Three pixels need 12 bytes, so with a stride of 4 the rows would overlap.
    overlapping.rowBytes = 4;
    PixelWorld noPixels = good;
    noPixels.pixels = nullptr;
    PixelWorld negative = good;
    negative.width = -1;
    EXPECT_EQ(services::copyImage(nullptr, nullptr, &good, nullptr, nullptr), kHostErrorBadArgument);
    EXPECT_EQ(services::copyImage(nullptr, &good, nullptr, nullptr, nullptr), kHostErrorBadArgument);
    EXPECT_EQ(services::copyImage(nullptr, &overlapping, &good, nullptr, nullptr), kHostErrorBadImage);
    EXPECT_EQ(services::copyImage(nullptr, &good, &noPixels, nullptr, nullptr), kHostErrorBadImage);
    EXPECT_EQ(services::copyImage(nullptr, &negative, &good, nullptr, nullptr), kHostErrorBadImage);
    // A value-initialised world counts as an empty copy that succeeds, not as a malformed image.
    PixelWorld empty{};
    EXPECT_EQ(services::copyImage(nullptr, &empty, &good, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace vozezuva::standin
