// Whether a PixelWorld handed to a host service can be walked safely.
#pragma once

#include <cstdint>

#include "host/effect_host.h"

namespace vozezuva::standin {

// Why `image` cannot be walked, or null when it can. An empty image (width or
// height 0) is fine; a negative size, missing pixels, or rows that would overlap
// (|rowBytes| below 4 × width with more than one row) are not.
inline const char *pixelWorldProblem(const PixelWorld &image) {
    if (image.width < 0 || image.height < 0) return "negative size";
    if (image.width == 0 || image.height == 0) return nullptr;
    if (image.pixels == nullptr) return "no pixels";
    const int64_t rowBytes = image.rowBytes;
    const int64_t rowSize = static_cast<int64_t>(image.width) * 4;
    if (image.height > 1 && (rowBytes < 0 ? -rowBytes : rowBytes) < rowSize) {
        return "rowBytes shorter than a row";
    }
    return nullptr;
}

}  // namespace vozezuva::standin
