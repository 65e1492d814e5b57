// The noise context of time 0, as the render driver fills it: phase 0, so k = 0,
// fraction 0, and the key of step -1 wrapped to the top of the key range.
#pragma once

#include "render/noise_context.h"

namespace vozezuva::render {

inline NoiseContext timeZeroContext(float hueAmount = 0.0f, float lightnessAmount = 0.0f,
                                    float saturationAmount = 0.0f) {
    NoiseContext context{};
    context.hueAmount = hueAmount;
    context.saturationAmount = saturationAmount;
    context.lightnessAmount = lightnessAmount;
    context.timeKeys = {36744552u - 13793u, 0u, 13793u, 27586u};
    context.pixelSeed = kPixelSeed;
    context.phaseFraction = 0.0f;
    context.latticeScale = 0.0f;
    context.effectRef = nullptr;
    context.hostInput = nullptr;
    context.layer = LayerGeometry{};
    return context;
}

}  // namespace vozezuva::render
