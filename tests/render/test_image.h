// Small images for the kernel tests: owned bytes, optional row padding, a fixed
// colour pattern, and the FNV-1a 64 hash of the pixel bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "render/image_view.h"

namespace vozezuva::render {

struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowBytes = 0;
    std::vector<uint8_t> bytes;

    // Every byte (padding included) set to `fill`, so unwritten bytes show.
    TestImage(int32_t w, int32_t h, int32_t rowPadding = 0, uint8_t fill = 0xCD)
        : width(w),
          height(h),
          rowBytes(int64_t(w > 0 ? w : 0) * 4 + rowPadding),
          bytes(static_cast<size_t>(rowBytes * (h > 0 ? h : 0)) + 1, fill) {}

    ImageView view() { return ImageView{bytes.data(), rowBytes, width, height}; }
    uint8_t *pixel(int32_t x, int32_t y) { return bytes.data() + rowBytes * y + int64_t(x) * 4; }
    const uint8_t *pixel(int32_t x, int32_t y) const {
        return bytes.data() + rowBytes * y + int64_t(x) * 4;
    }

    void setPixel(int32_t x, int32_t y, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t *p = pixel(x, y);
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    void fill(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) setPixel(x, y, a, r, g, b);
    }
};

// A fixed pattern of colours and alphas (alpha 0 included) that varies from
// pixel to pixel.
inline TestImage patternImage(int32_t width, int32_t height, int32_t rowPadding = 0) {
    TestImage image(width, height, rowPadding);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.setPixel(x, y, uint8_t(x * 37 + y * 91), uint8_t(x * 53 + y * 17 + 11),
                           uint8_t(x * 29 + y * 71 + 101), uint8_t(x * 13 + y * 43 + 200));
        }
    }
    return image;
}

// FNV-1a 64 over the pixel bytes, row by row (padding not included).
inline uint64_t fnv1a64(const TestImage &image) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *row = image.pixel(0, y);
        for (int64_t i = 0; i < int64_t(image.width) * 4; ++i) {
            hash = (hash ^ row[i]) * 0x100000001B3ull;
        }
    }
    return hash;
}

}  // namespace vozezuva::render
