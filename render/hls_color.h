// The HLS double-hexcone colour model: hue in degrees, lightness the mean of the
// largest and smallest channel, saturation from 0 (grey) to 1. Every precision and
// order of operations is fixed so that the conversions produce the same bytes on
// every machine.
#pragma once

#include "image_view.h"

namespace vozezuva::render {

struct HlsColor {
    float hue;         // pixelToHls gives [0, 360); hlsToPixel accepts [0, 360]
    float lightness;   // 0 black to 1 white
    float saturation;  // 0 grey to 1 (pixelToHls may exceed 1 by a few float steps)
};

// Reads red, green and blue of a 4-byte pixel; never reads alpha.
HlsColor pixelToHls(const uint8_t *pixel);

// Alpha 255, then red, green and blue. Expects hue in [0, 360] and lightness and
// saturation in [0, 1].
Pixel hlsToPixel(HlsColor color);

// One channel of hlsToPixel for the hue h (degrees).
float hueToChannel(float m1, float m2, float h);

}  // namespace vozezuva::render
