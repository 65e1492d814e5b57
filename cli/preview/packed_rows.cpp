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

bool packRows(const standin::Image &image, const FrameView &view, AlphaColumns alpha, int32_t firstRow,
              int32_t endRow, uint8_t *to) {
    const auto width = static_cast<std::size_t>(view.outWidth);
    const std::size_t rowBytes = packedRowBytes(view, alpha);
    const auto first = static_cast<std::size_t>(alpha.first);
    const auto end = static_cast<std::size_t>(alpha.end);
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
