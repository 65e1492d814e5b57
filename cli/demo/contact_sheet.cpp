/*
 * Lays the tiles out row by row in cells of equal size, taken from the first tile, and returns the
 * finished sheet. The sheet is first filled with the opaque background; each tile is then blended
 * onto it and its label drawn in the band below. Pixels hold alpha in byte 0 and the colours in
 * bytes 1 to 3, and the blending leaves the sheet's alpha at 255.
 */
#include "cli/demo/contact_sheet.h"

#include <algorithm>

#include "cli/demo/text_label.h"

namespace vozezuva::cli {
namespace {

constexpr int kGap = 8;           // between tiles and around the sheet
constexpr int kLabelHeight = 22;  // the band under each tile
constexpr int kLabelSize = 14;    // text height in pixels
constexpr uint8_t kBackground = 40;

void fill(standin::Image &image, uint8_t grey) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t *pixel = image.pixel(x, y);
            pixel[0] = 255;
            pixel[1] = pixel[2] = pixel[3] = grey;
        }
    }
}

// Unassociated "over": colour = alpha x tile + (1 - alpha) x background.
uint8_t over(uint8_t colour, uint8_t alpha, uint8_t background) {
    // Adding 127 before the division rounds to the nearest value: colour 200 at alpha 128 over 40
    // gives (25600 + 5080 + 127) / 255 = 120.
    return static_cast<uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

}  // namespace

standin::Image contactSheet(const std::vector<Tile> &tiles, int columns) {
    if (tiles.empty() || columns <= 0) return standin::Image(1, 1);
    const int tileWidth = tiles.front().image.width;
    const int tileHeight = tiles.front().image.height;
    // Rounds up, so a part-filled last row counts: 21 tiles in 5 columns give 25 / 5 = 5 rows.
    const int rows = static_cast<int>((tiles.size() + columns - 1) / columns);
    const int cellWidth = tileWidth + kGap;
    const int cellHeight = tileHeight + kLabelHeight + kGap;
    // Each cell ends with its own gap, so one more at the left and top closes the border.
    standin::Image sheet(kGap + columns * cellWidth, kGap + rows * cellHeight);
    fill(sheet, kBackground);

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const int left = kGap + static_cast<int>(i % columns) * cellWidth;
        const int top = kGap + static_cast<int>(i / columns) * cellHeight;
        const standin::Image &tile = tiles[i].image;
        for (int y = 0; y < std::min(tileHeight, tile.height); ++y) {
            for (int x = 0; x < std::min(tileWidth, tile.width); ++x) {
                const uint8_t *source = tile.pixel(x, y);
                uint8_t *target = sheet.pixel(left + x, top + y);
                for (int c = 1; c < 4; ++c) target[c] = over(source[c], source[0], kBackground);
            }
        }
        drawLabel(sheet, left + 2, top + tileHeight + (kLabelHeight - kLabelSize) / 2, kLabelSize,
                  tileWidth - 2, tiles[i].label);
    }
    return sheet;
}

}  // namespace vozezuva::cli
