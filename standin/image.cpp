// Host-owned images: allocation with optional row padding, the PixelWorld view
// the plug-in receives, and a pixel comparison that ignores padding.
#include "standin/image.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace vozezuva::standin {

Image::Image(int32_t w, int32_t h, int32_t rowPadding) {
    if (w < 0 || h < 0 || rowPadding < 0) {
        throw std::invalid_argument("image size and row padding must not be negative");
    }
    // Computed in 64 bits because width * 4 can pass int32: a width of 536870912 gives 2147483648,
    // one over the limit, and is refused below.
    const int64_t rowSize = static_cast<int64_t>(w) * 4 + rowPadding;
    if (rowSize > std::numeric_limits<int32_t>::max()) {
        throw std::invalid_argument("image rows are too long for a 32-bit rowBytes");
    }
    width = w;
    height = h;
    rowBytes = static_cast<int32_t>(rowSize);
    bytes.assign(static_cast<std::size_t>(rowSize) * static_cast<std::size_t>(h), 0);
}

PixelWorld Image::world() {
    PixelWorld view{};
    // The view borrows `bytes`, so it holds only while this image lives and its buffer is not
    // reallocated.
    view.pixels = bytes.empty() ? nullptr : bytes.data();
    view.rowBytes = rowBytes;
    view.width = width;
    view.height = height;
    return view;
}

bool samePixels(const Image &a, const Image &b) {
    if (a.width != b.width || a.height != b.height) return false;
    // Rows 3 pixels wide compare 12 bytes, whatever rowBytes each image has.
    const std::size_t rowSize = static_cast<std::size_t>(a.width) * 4;
    // Zero-width images of equal height match without touching their buffers, which may be empty.
    if (rowSize == 0) return true;
    for (int32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.pixel(0, y), b.pixel(0, y), rowSize) != 0) return false;
    }
    return true;
}

}  // namespace vozezuva::standin
