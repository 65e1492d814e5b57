// A non-owning view of one 8-bit image as the kernels see it: 4 bytes a pixel in
// memory order alpha, red, green, blue. The render driver builds it from the host's
// image record; nothing in the pixel math knows about the host.
#pragma once

#include <cstdint>

namespace vozezuva::render {

inline constexpr int kAlpha = 0;
inline constexpr int kRed = 1;
inline constexpr int kGreen = 2;
inline constexpr int kBlue = 3;
inline constexpr int kBytesPerPixel = 4;

// One pixel by value, bytes in memory order.
struct Pixel {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
static_assert(sizeof(Pixel) == kBytesPerPixel);

struct ImageView {
    uint8_t *pixels = nullptr;
    int64_t rowBytes = 0;  // 64-bit so rowBytes * y never wraps on large images
    int32_t width = 0;
    int32_t height = 0;

    uint8_t *row(int32_t y) const { return pixels + rowBytes * static_cast<int64_t>(y); }
    uint8_t *pixel(int32_t x, int32_t y) const {
        return row(y) + static_cast<int64_t>(x) * kBytesPerPixel;
    }
};

}  // namespace vozezuva::render
