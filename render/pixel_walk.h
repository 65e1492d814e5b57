// The one pixel loop of the per-pixel kernels: rows top to bottom, columns left
// to right, each pixel handed over with the hashes of its position in the layer.
// The row hash is computed once per row, the column hash once per pixel.
#pragma once

#include <cstdint>

#include "noise_context.h"
#include "pixel_random.h"

namespace vozezuva::render {

// The rectangle both images cover, from their first row and column: a kernel
// stays inside every image it touches.
inline int32_t commonExtent(int32_t a, int32_t b) { return a < b ? a : b; }

// Calls visit(x, y, columnHash, rowHash) for every pixel of the width x height
// rectangle; nothing when either side is 0 or less. `visit` is a lambda the
// compiler inlines: no indirect call per pixel.
template <class Visit>
inline void walkPixels(int32_t width, int32_t height, const LayerGeometry &layer, Visit &&visit) {
    if (width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t rowHash = layerHash(y, layer.originY);
        for (int32_t x = 0; x < width; ++x) {
            visit(x, y, layerHash(x, layer.originX), rowHash);
        }
    }
}

}  // namespace vozezuva::render
