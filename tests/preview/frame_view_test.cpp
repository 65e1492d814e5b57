// What the page is sent of a frame: the view's syntax and bounds, the module's
// own bytes for an exact view, and the area-averaged reduction for a smaller
// one, against a plain reference written here (each output pixel the mean over
// the overlap of two rectangles, in exact rational arithmetic) and against
// values worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/preview/area_reduce.h"
#include "cli/preview/canvas_bytes.h"
#include "cli/preview/frame_view.h"

namespace vozezuva::cli::preview {
namespace {

TEST(FrameView, ParsesSixNumbersAndRefusesAnythingElse) {
    const FrameView view = parseFrameView("view", "3,4,100,50,60,30");
    EXPECT_EQ(view.x, 3);
    EXPECT_EQ(view.y, 4);
    EXPECT_EQ(view.width, 100);
    EXPECT_EQ(view.height, 50);
    EXPECT_EQ(view.outWidth, 60);
    EXPECT_EQ(view.outHeight, 30);
    EXPECT_FALSE(view.exact());
    EXPECT_TRUE(parseFrameView("view", "0,0,7,5,7,5").exact());

    for (const char *bad : {"", "1,2,3,4,5", "1,2,3,4,3,4,5", "0,0,10,10,11,10", "0,0,10,10,10,11",
                            "0,0,0,10,0,10", "0,0,10,10,0,5", "-1,0,10,10,10,10", "0,0,10,10,10,x",
                            "0,0,10,10,10,", ",0,10,10,10,10", "0,0,1e3,10,10,10", "0,0,99999999999,1,1,1"}) {
        try {
            parseFrameView("view", bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const UsageError &error) {
            EXPECT_EQ(std::string(error.what()).rfind(std::string("view ") + bad + ": not a view; allowed", 0), 0U)
                << error.what();
        }
    }
}

TEST(FrameView, MustLieWithinTheFrame) {
    EXPECT_NO_THROW(checkFrameView("view", parseFrameView("view", "0,0,40,24,40,24"), 40, 24));
    EXPECT_NO_THROW(checkFrameView("view", parseFrameView("view", "39,23,1,1,1,1"), 40, 24));
    for (const char *outside : {"0,0,41,24,41,24", "1,0,40,24,40,24", "0,23,40,2,40,2", "40,0,1,1,1,1"}) {
        try {
            checkFrameView("view", parseFrameView("view", outside), 40, 24);
            ADD_FAILURE() << "accepted " << outside;
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find("reaches outside the frame; allowed a region within 40 x 24"),
                      std::string::npos)
                << error.what();
        }
    }
}

// A frame of random bytes (alpha too), with padded rows so that a view that
// forgets rowBytes shows it.
standin::Image randomFrame(int32_t width, int32_t height, uint32_t seed) {
    standin::Image image(width, height, 12);
    std::mt19937 random(seed);
    for (uint8_t &byte : image.bytes) byte = static_cast<uint8_t>(random());
    return image;
}

TEST(CanvasBytes, AnExactViewIsTheFramesOwnPixelsWithAlphaLast) {
    // Large enough to be made in several bands, with an odd region off the origin.
    const standin::Image frame = randomFrame(517, 301, 1);
    const FrameView view{13, 7, 401, 263, 401, 263};
    const CanvasBytes bytes = canvasBytes(frame, view);
    ASSERT_EQ(bytes.size, 401U * 263U * 4U);
    std::size_t mismatches = 0;
    for (int32_t y = 0; y < view.height; ++y) {
        for (int32_t x = 0; x < view.width; ++x) {
            const uint8_t *argb = frame.pixel(view.x + x, view.y + y);
            const uint8_t *rgba = bytes.data.get() + (static_cast<std::size_t>(y) * 401 + x) * 4;
            mismatches += rgba[0] != argb[1] || rgba[1] != argb[2] || rgba[2] != argb[3] || rgba[3] != argb[0];
        }
    }
    EXPECT_EQ(mismatches, 0U);
    EXPECT_EQ(canvasBytes(frame).size, 517U * 301U * 4U);
}

// The reference: output pixel (ox, oy) covers [ox w / m, (ox + 1) w / m) across
// and the like down; every channel is the premultiplied mean over that area.
// Weights in units of 1/m (across) and 1/n (down) are whole numbers, so the sums
// are exact integers and the quotient is rounded once, halves up.
std::vector<uint8_t> referenceReduction(const standin::Image &frame, const FrameView &view) {
    auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
        return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    auto round = [](uint64_t num, uint64_t den) { return static_cast<uint8_t>((2 * num + den) / (2 * den)); };
    std::vector<uint8_t> out(static_cast<std::size_t>(view.outWidth) * view.outHeight * 4);
    const int64_t w = view.width, h = view.height, m = view.outWidth, n = view.outHeight;
    for (int64_t oy = 0; oy < n; ++oy) {
        for (int64_t ox = 0; ox < m; ++ox) {
            uint64_t sums[4] = {0, 0, 0, 0};
            for (int64_t y = 0; y < h; ++y) {
                const int64_t wy = overlap(oy * h, (oy + 1) * h, y * n, (y + 1) * n);
                for (int64_t x = 0; wy > 0 && x < w; ++x) {
                    const int64_t wx = overlap(ox * w, (ox + 1) * w, x * m, (x + 1) * m);
                    if (wx == 0) continue;
                    const uint8_t *p = frame.pixel(view.x + static_cast<int32_t>(x), view.y + static_cast<int32_t>(y));
                    const auto weight = static_cast<uint64_t>(wx * wy);
                    sums[0] += weight * p[0] * p[1];
                    sums[1] += weight * p[0] * p[2];
                    sums[2] += weight * p[0] * p[3];
                    sums[3] += weight * p[0];
                }
            }
            uint8_t *pixel = &out[static_cast<std::size_t>(oy * m + ox) * 4];
            if (sums[3] == 0) continue;  // wholly transparent: all 0
            for (int c = 0; c < 3; ++c) pixel[c] = round(sums[c], sums[3]);
            pixel[3] = round(sums[3], static_cast<uint64_t>(w * h));
        }
    }
    return out;
}

TEST(ReduceArea, IsTheMeanOverEachOutputPixelsArea) {
    struct Case {
        int32_t frameWidth, frameHeight;
        FrameView view;
    };
    const Case cases[] = {
        {7, 5, {0, 0, 7, 5, 3, 2}},        // ratios 7/3 and 5/2: fractional everywhere
        {9, 9, {1, 2, 8, 6, 4, 3}},        // exactly 2 across and down, off the origin
        {16, 3, {0, 0, 16, 3, 5, 3}},      // across only
        {5, 17, {0, 0, 5, 17, 5, 4}},      // down only
        {12, 10, {2, 1, 10, 9, 1, 1}},     // all to one pixel
        {40, 30, {3, 3, 31, 23, 19, 17}},  // close to the fit of a frame on screen
    };
    for (const Case &c : cases) {
        const standin::Image frame = randomFrame(c.frameWidth, c.frameHeight, static_cast<uint32_t>(c.view.outWidth));
        std::vector<uint8_t> reduced(static_cast<std::size_t>(c.view.outWidth) * c.view.outHeight * 4);
        reduceArea(frame, c.view, 0, c.view.outHeight, reduced.data());
        EXPECT_EQ(reduced, referenceReduction(frame, c.view))
            << c.view.width << "x" << c.view.height << " to " << c.view.outWidth << "x" << c.view.outHeight;
    }
}

// Opaque grey (alpha, red, green, blue) for hand-worked values.
void setPixel(standin::Image &image, int32_t x, int32_t y, uint8_t alpha, uint8_t value) {
    uint8_t *p = image.pixel(x, y);
    p[0] = alpha, p[1] = value, p[2] = value, p[3] = value;
}

TEST(ReduceArea, WorkedByHand) {
    // Three pixels 0, 90, 180 shown as two: the first covers 1 1/2 pixels
    // (0 * 1 + 90 * 1/2) / 1.5 = 30, the second (90 * 1/2 + 180 * 1) / 1.5 = 150.
    standin::Image row(3, 1);
    setPixel(row, 0, 0, 255, 0);
    setPixel(row, 1, 0, 255, 90);
    setPixel(row, 2, 0, 255, 180);
    std::vector<uint8_t> two(8);
    reduceArea(row, {0, 0, 3, 1, 2, 1}, 0, 1, two.data());
    EXPECT_EQ(two, (std::vector<uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));

    // A transparent pixel adds nothing to the colour (whatever its colour
    // bytes) and halves the alpha: 255 / 2 = 127.5, rounded up.
    standin::Image pair(2, 1);
    setPixel(pair, 0, 0, 255, 200);
    setPixel(pair, 1, 0, 0, 17);
    std::vector<uint8_t> one(4);
    reduceArea(pair, {0, 0, 2, 1, 1, 1}, 0, 1, one.data());
    EXPECT_EQ(one, (std::vector<uint8_t>{200, 200, 200, 128}));

    // Wholly transparent gives 0 in every channel.
    setPixel(pair, 0, 0, 0, 200);
    reduceArea(pair, {0, 0, 2, 1, 1, 1}, 0, 1, one.data());
    EXPECT_EQ(one, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(CanvasBytes, AReductionInBandsIsTheReductionInOnePiece) {
    const standin::Image frame = randomFrame(1280, 720, 7);
    const FrameView view{0, 0, 1280, 720, 813, 457};
    const CanvasBytes banded = canvasBytes(frame, view);
    std::vector<uint8_t> whole(813U * 457U * 4U);
    reduceArea(frame, view, 0, 457, whole.data());
    ASSERT_EQ(banded.size, whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), banded.data.get()));
}

}  // namespace
}  // namespace vozezuva::cli::preview
