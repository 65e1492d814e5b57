/*
 * Shrinks an image by averaging boxes of source pixels, with box edges clamped to the image.
 */
#include "cli/io/downsample.h"

#include <algorithm>
#include <array>

namespace vozezuva::cli {

standin::Image downsample(const standin::Image &image, int32_t factor) {
    if (factor <= 1) return image;
    const int32_t width = (image.width + factor - 1) / factor;
    // Rounding up keeps a partial last box: height 361 with factor 2 gives 362 / 2 = 181 rows, the
    // last made from one source row. A box thus holds at least one pixel, so count is not zero.
    const int32_t height = (image.height + factor - 1) / factor;
    standin::Image reduced(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t y0 = y * factor;
        const int32_t y1 = std::min(y0 + factor, image.height);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = x * factor;
            const int32_t x1 = std::min(x0 + factor, image.width);
            std::array<uint32_t, 4> sum{};
            for (int32_t sy = y0; sy < y1; ++sy) {
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const uint8_t *pixel = image.pixel(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += pixel[c];
                }
            }
            const auto count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t *target = reduced.pixel(x, y);
            // Adding half the divisor rounds: sum 5 over 2 pixels gives (5 + 1) / 2 = 3.
            for (int c = 0; c < 4; ++c) target[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return reduced;
}

}  // namespace vozezuva::cli
