// The end every kernel gives a pixel: hue wrapped into [0, 360), lightness and
// saturation clamped to [0, 1], the colour converted back, and the input pixel's
// alpha written over the result. Written once so that no kernel can drift.
#pragma once

#include <cstdint>

#include "float_ops.h"
#include "hls_color.h"
#include "image_view.h"

namespace vozezuva::render {

inline void finishPixel(HlsColor color, const uint8_t *inputPixel, uint8_t *outputPixel) {
    color.hue = wrapHue(color.hue);
    color.lightness = clampUnit(color.lightness);
    color.saturation = clampUnit(color.saturation);
    const Pixel result = hlsToPixel(color);
    outputPixel[kAlpha] = inputPixel[kAlpha];
    outputPixel[kRed] = result.red;
    outputPixel[kGreen] = result.green;
    outputPixel[kBlue] = result.blue;
}

}  // namespace vozezuva::render
