// An 8-bit image owned by the stand-in host: 4 bytes a pixel in memory order
// alpha, red, green, blue, rows rowBytes apart, as the host hands images to the
// plug-in.
#pragma once

#include <cstdint>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::standin {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bytes;

    Image() = default;
    // A cleared image; rowBytes defaults to 4 * width (padding may be asked for).
    Image(int32_t width, int32_t height, int32_t rowPadding = 0);

    uint8_t *pixel(int32_t x, int32_t y) {
        return bytes.data() + static_cast<int64_t>(y) * rowBytes + static_cast<int64_t>(x) * 4;
    }
    const uint8_t *pixel(int32_t x, int32_t y) const {
        return bytes.data() + static_cast<int64_t>(y) * rowBytes + static_cast<int64_t>(x) * 4;
    }
    // The record the plug-in sees; it points into this image.
    PixelWorld world();
};

// True when both images have the same size and the same pixel bytes (row padding
// is not compared).
bool samePixels(const Image &a, const Image &b);

}  // namespace vozezuva::standin
