// The per-channel steps between a plate's values and the 8-bit image the
// module sees, in the working encoding (display-encoded, unassociated, 1.0 is
// full). They are pure and small so the frame loops stay readable and the
// tests can check each rounding rule on its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vozezuva::cli::plates {

// The byte the host hands the module for a working value: clamped to [0, 1] and
// rounded to nearest (a half step rounds up). NaN reads as 0.
inline uint8_t quantise(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}

// The working value after the module turned byte `before` into byte `after`:
// the value plus the module's change, (after - before) / 255. A channel the
// module left alone keeps its exact value. The change never carries a value
// past 0 or 1 beyond where it already was: quantising moved it by up to half a
// step, so adding the whole change could overshoot by that much (and, for
// associated alpha, put colour above alpha), while excess the plate itself
// holds (a highlight above 1) is kept.
inline float addChange(float value, uint8_t before, uint8_t after) {
    if (before == after) return value;
    const float changed =
        value + static_cast<float>(static_cast<int>(after) - static_cast<int>(before)) / 255.0f;
    return std::clamp(changed, std::min(value, 0.0f), std::max(value, 1.0f));
}

// Colour divided by associated alpha; where alpha is 0 (or not a number) the
// colour is left as it is, as OpenImageIO's unpremult does.
inline float unpremultiplied(float colour, float alpha) {
    return alpha > 0.0f ? colour / alpha : colour;
}

}  // namespace vozezuva::cli::plates
