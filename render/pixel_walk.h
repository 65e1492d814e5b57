// The pixel loops of the per-pixel kernels: rows top to bottom, columns left to
// right, each pixel handed over with the hashes of its position in the layer.
// The row hash is computed once per row, the column hash once per pixel.
#pragma once

#include <cstdint>

#include "noise_context.h"
#include "pixel_lanes.h"
#include "pixel_random.h"

namespace vozezuva::render {

// The rectangle both images cover, from their first row and column: a kernel
// stays inside every image it touches.
inline int32_t commonExtent(int32_t a, int32_t b) { return a < b ? a : b; }

// The plain loop: calls pixel(x, y, columnHash, rowHash) for every pixel of the
// width x height rectangle; nothing when either side is 0 or less. The visitors
// are lambdas the compiler inlines: no indirect call per pixel.
template <class Pixel>
inline void walkPixels(int32_t width, int32_t height, const LayerGeometry &layer, Pixel &&pixel) {
    if (width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t rowHash = layerHash(y, layer.originY);
        for (int32_t x = 0; x < width; ++x) {
            pixel(x, y, layerHash(x, layer.originX), rowHash);
        }
    }
}

#if VOZEZUVA_PIXEL_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // vectors between inlined functions only

// The same rectangle in groups of eight pixels of a row: group(x, y,
// columnHashes, rowHash) does pixels x .. x + 7 and returns false, having
// written nothing, when the plain code must do them; the end of a row shorter
// than a group goes to pixel() as in walkPixels.
template <class Group, class Pixel>
inline void walkPixelGroups(int32_t width, int32_t height, const LayerGeometry &layer,
                            Group &&group, Pixel &&pixel) {
    if (width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t rowHash = layerHash(y, layer.originY);
        int32_t x = 0;
        for (; width - x >= lanes::kLanes; x += lanes::kLanes) {
            if (group(x, y, lanes::columnHashes(x, layer.originX), rowHash)) continue;
            for (int32_t i = x; i < x + lanes::kLanes; ++i) {
                pixel(i, y, layerHash(i, layer.originX), rowHash);
            }
        }
        for (; x < width; ++x) {
            pixel(x, y, layerHash(x, layer.originX), rowHash);
        }
    }
}

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace vozezuva::render
