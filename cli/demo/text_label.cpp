#include "cli/demo/text_label.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cmath>

#include "cli/demo/bitmap_font.h"

namespace vozezuva::cli {
namespace {

constexpr const char *kFontName = "DejaVuSans";

}  // namespace

void drawLabel(standin::Image &image, int x, int y, int size, int maxWidth,
               const std::string &text) {
    // Render white text on black into a mask, then blend white over the image
    // by the mask's coverage.
    const int width = std::min(maxWidth, image.width - x);
    const int height = std::min(image.height - y, size * 2);
    if (width <= 0 || height <= 0) return;
    OIIO::ImageBuf mask(cli::ImageHeader(width, height, 1, OIIO::TypeDesc::FLOAT));
    OIIO::ImageBufAlgo::zero(mask);
    const float white[1] = {1.0f};
    // render_text places the baseline at y; a baseline at 80 % of the size
    // leaves room for descenders below it.
    const int baseline = static_cast<int>(std::lround(size * 0.8));
    if (!OIIO::ImageBufAlgo::render_text(mask, 0, baseline, text, size, kFontName, white)) {
        // No usable font on this machine: capitals of the built-in bitmap
        // font, as tall as the font's capitals would be.
        drawBitmapText(image, x, y, std::max(1, size / kGlyphHeight), maxWidth, text);
        return;
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            float coverage = 0.0f;
            mask.getpixel(column, row, &coverage, 1);
            coverage = std::clamp(coverage, 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            uint8_t *pixel = image.pixel(x + column, y + row);
            for (int c = 1; c < 4; ++c) {
                pixel[c] = static_cast<uint8_t>(
                    std::lround(pixel[c] + (255.0f - pixel[c]) * coverage));
            }
        }
    }
}

}  // namespace vozezuva::cli
