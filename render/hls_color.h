// The HLS double-hexcone colour model: hue in degrees, lightness the mean of the
// largest and smallest channel, saturation from 0 (grey) to 1. Every precision and
// order of operations is fixed so that the conversions produce the same bytes on
// every machine.
//
// Channel bytes come back truncated, not rounded: lightness 0.5 at saturation 0
// gives 127. A pixel converted to HlsColor and straight back therefore returns
// each of red, green and blue unchanged or exactly one lower.
#pragma once

#include "image_view.h"

namespace vozezuva::render {

struct HlsColor {
    float hue;         // pixelToHls gives [0, 360); hlsToPixel accepts [0, 360]
    float lightness;   // 0 black to 1 white
    float saturation;  // 0 grey to 1 (pixelToHls may exceed 1 by a few float steps)
};

// Reciprocals used as f32 multipliers, not divisions: their rounding is part of
// the output bytes.
inline constexpr float kInv510 = static_cast<float>(1.0 / 510.0);  // lightness = (max + min) / 510
inline constexpr float kInv255 = static_cast<float>(1.0 / 255.0);  // chroma scale for saturation

// Reads red, green and blue of a 4-byte pixel; never reads alpha.
HlsColor pixelToHls(const uint8_t *pixel);

// Alpha 255, then red, green and blue. Expects hue in [0, 360] and lightness and
// saturation in [0, 1]; outside that domain the bytes are still defined (low 8
// bits of the truncated product, NaN giving 0) but carry no meaning.
Pixel hlsToPixel(HlsColor color);

// One channel of hlsToPixel for the hue h (degrees); m1 and m2 are the channel's
// smallest and largest value on the hexcone.
float hueToChannel(float m1, float m2, float h);

}  // namespace vozezuva::render
