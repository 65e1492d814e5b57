// The command's own pixel work: the built-in image and the preview reduction.
#include <gtest/gtest.h>

#include <set>

#include "cli/demo/bitmap_font.h"
#include "cli/io/builtin_image.h"
#include "cli/io/downsample.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

TEST(BuiltinImage, IsDeterministicAndHasEveryIngredient) {
    const standin::Image image = builtinImage(160, 90);
    EXPECT_TRUE(test::sameImage(image, builtinImage(160, 90)));

    std::set<int> alphas;
    bool grey = false, saturated = false;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t *p = image.pixel(x, y);
            alphas.insert(p[0]);
            grey = grey || (p[1] == p[2] && p[2] == p[3] && p[1] > 60 && p[1] < 200);
            saturated = saturated || ((p[1] == 255 || p[2] == 255 || p[3] == 255) &&
                                      (p[1] == 0 || p[2] == 0 || p[3] == 0));
        }
    }
    EXPECT_TRUE(grey);
    EXPECT_TRUE(saturated);
    // A soft edge: opaque, fully transparent and many levels between.
    EXPECT_TRUE(alphas.count(255) && alphas.count(0));
    EXPECT_GT(alphas.size(), 10u);
}

TEST(BuiltinImage, AnySizeDownToOnePixel) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{7, 1}, std::pair{1, 40}}) {
        const standin::Image image = builtinImage(w, h);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
    }
}

TEST(Downsample, AveragesBoxesAndKeepsPartialEdges) {
    standin::Image image(3, 2);
    const uint8_t values[2][3] = {{10, 20, 200}, {30, 41, 100}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t *p = image.pixel(x, y);
            p[0] = 255;
            p[1] = values[y][x];
            p[2] = static_cast<uint8_t>(255 - values[y][x]);
            p[3] = 7;
        }
    }
    const standin::Image half = downsample(image, 2);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    // (10 + 20 + 30 + 41) / 4 = 25.25 -> 25; the edge box holds two pixels:
    // (200 + 100) / 2 = 150.
    EXPECT_EQ(half.pixel(0, 0)[1], 25);
    EXPECT_EQ(half.pixel(1, 0)[1], 150);
    EXPECT_EQ(half.pixel(0, 0)[2], 230);  // 919 / 4 = 229.75
    EXPECT_EQ(half.pixel(1, 0)[3], 7);
    EXPECT_EQ(half.pixel(1, 0)[0], 255);
    EXPECT_TRUE(test::sameImage(downsample(image, 1), image));
}

// The lit columns of one row of a black image after drawing, as a string.
std::string litRow(const standin::Image &image, int y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) row += image.pixel(x, y)[1] == 255 ? '#' : '.';
    return row;
}

TEST(BitmapFont, DrawsGlyphsAtScaleAndClips) {
    standin::Image image(16, 14);
    drawBitmapText(image, 1, 0, 1, 15, "Ag");
    // 'A' and 'g' (drawn as 'G') side by side, one column apart.
    EXPECT_EQ(litRow(image, 0), "..###...###.....");
    EXPECT_EQ(litRow(image, 3), ".#####.#.###....");

    standin::Image doubled(12, 14);
    drawBitmapText(doubled, 0, 0, 2, 12, "1");
    EXPECT_EQ(litRow(doubled, 0), "....##......");
    EXPECT_EQ(litRow(doubled, 13), "..######....");

    // No glyph for this one: a question mark; a letter that would not fit in
    // the width is left out whole.
    standin::Image clipped(12, 7);
    drawBitmapText(clipped, 0, 0, 1, 8, "~W");
    EXPECT_EQ(litRow(clipped, 0), ".###........");
    EXPECT_EQ(litRow(clipped, 6), "..#.........");
}

}  // namespace
}  // namespace vozezuva::cli
