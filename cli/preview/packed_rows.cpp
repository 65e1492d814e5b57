#include "cli/preview/packed_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/preview/canvas_bytes.h"

namespace vozezuva::cli::preview {

AlphaColumns alphaColumnsOf(const standin::Image &plate) {
    int32_t first = plate.width;
    int32_t end = 0;
    for (int32_t y = 0; y < plate.height; ++y) {
        const uint8_t *pixel = plate.pixel(0, y);
        for (int32_t x = 0; x < plate.width; ++x) {
            if (pixel[x * 4] == 255) continue;  // alpha first
            first = std::min(first, x);
            end = std::max(end, x + 1);
        }
    }
    return first < end ? AlphaColumns{first, end} : AlphaColumns{};
}

AlphaColumns alphaColumnsIn(AlphaColumns frameColumns, const FrameView &view) {
    // The region's columns among them...
    const int64_t first = std::max(frameColumns.first, view.x) - int64_t{view.x};
    const int64_t end = std::min(frameColumns.end, view.x + view.width) - int64_t{view.x};
    if (first >= end) return {};
    // ...and the out columns over those: out column i spans [i w, (i + 1) w)
    // in units of 1/m of a region column.
    const int64_t w = view.width;
    const int64_t m = view.outWidth;
    return {static_cast<int32_t>(first * m / w), static_cast<int32_t>((end * m + w - 1) / w)};
}

std::size_t packedRowBytes(const FrameView &view, AlphaColumns alpha) {
    const std::size_t bytes =
        static_cast<std::size_t>(view.outWidth) * 3 + static_cast<std::size_t>(alpha.end - alpha.first);
    return (bytes + 3) / 4 * 4;
}

namespace {

// The pixels [from, end) of a row of the frame's own pixels (alpha, red,
// green, blue in memory) as red, green, blue at `to`, each pixel's place;
// returns the AND of their alphas. Read as a little-endian word, a pixel
// shifted down by a byte is its red, green, blue and a zero, stored whole over
// the next pixel's first byte (the last pixel of a row goes byte by byte): a
// load, a shift and a store a pixel, where going through canvas rows a byte at
// a time made the packing cost as much as the render of a 960 x 540 frame on
// three processors.
uint32_t packColours(const uint8_t *pixels, std::size_t from, std::size_t end, bool lastOfRow, uint8_t *to) {
    uint32_t alphas = 0xff;
    std::size_t x = from;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const std::size_t words = lastOfRow && end > from ? end - 1 : end;
    for (; x < words; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, pixels + x * 4, 4);
        alphas &= pixel;
        pixel >>= 8;
        std::memcpy(to + x * 3, &pixel, 4);
    }
#endif
    for (; x < end; ++x) {
        alphas &= pixels[x * 4];
        to[x * 3 + 0] = pixels[x * 4 + 1];
        to[x * 3 + 1] = pixels[x * 4 + 2];
        to[x * 3 + 2] = pixels[x * 4 + 3];
    }
    return alphas & 0xff;
}

}  // namespace

bool packRows(const standin::Image &image, const FrameView &view, AlphaColumns alpha, int32_t firstRow,
              int32_t endRow, uint8_t *to) {
    const auto width = static_cast<std::size_t>(view.outWidth);
    const std::size_t rowBytes = packedRowBytes(view, alpha);
    const auto first = static_cast<std::size_t>(alpha.first);
    const auto end = static_cast<std::size_t>(alpha.end);
    if (view.exact()) {
        uint32_t opaque = 0xff;
        for (int32_t y = firstRow; y < endRow; ++y, to += rowBytes) {
            const uint8_t *pixels = image.pixel(view.x, view.y + y);
            opaque &= packColours(pixels, 0, first, end == first && first == width, to);
            packColours(pixels, first, end, end == width, to);
            opaque &= packColours(pixels, end, width, true, to);
            uint8_t *alphas = to + width * 3;
            for (std::size_t x = first; x < end; ++x) *alphas++ = pixels[x * 4];
            std::memset(alphas, 0, static_cast<std::size_t>(to + rowBytes - alphas));
        }
        return opaque == 0xff;
    }
    // Each row in canvas order first (red, green, blue, alpha), then packed.
    thread_local std::vector<uint8_t> row;
    row.resize(width * 4);
    uint8_t opaque = 255;
    for (int32_t y = firstRow; y < endRow; ++y, to += rowBytes) {
        canvasRows(image, view, y, y + 1, row.data());
        for (std::size_t x = 0; x < width; ++x) {
            to[x * 3 + 0] = row[x * 4 + 0];
            to[x * 3 + 1] = row[x * 4 + 1];
            to[x * 3 + 2] = row[x * 4 + 2];
        }
        for (std::size_t x = 0; x < first; ++x) opaque &= row[x * 4 + 3];
        for (std::size_t x = end; x < width; ++x) opaque &= row[x * 4 + 3];
        uint8_t *alphas = to + width * 3;
        for (std::size_t x = first; x < end; ++x) *alphas++ = row[x * 4 + 3];
        std::memset(alphas, 0, static_cast<std::size_t>(to + rowBytes - alphas));
    }
    return opaque == 255;
}

}  // namespace vozezuva::cli::preview
