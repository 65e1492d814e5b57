// The way back from the module for the common half plates, RGBA (straight or
// associated alpha) and RGB, where the colour transform has its quadratics per
// result byte (result_curve.h): eight pixels at a time with every step in
// registers. The module's bytes before and after the render give the changed
// channels and the quadratics' records, the kept working values their
// residuals; values the quadratics do not serve go through the general curve
// in the same pass; then premultiplying by the plate's own alpha, the
// conversion to half, and one store of the pixels with the unchanged channels'
// bits put back. The piece loops (changed_colour.h, pixel_planes.h) do the
// same steps as passes over arrays, for every other layout, the pixels a row
// leaves past its last eight, and as the reference: both do the same float
// operations in the same order on each value, so they give the same bits (the
// tests compare them).
#pragma once

#include <OpenImageIO/half.h>

#include <cstdint>

#include "cli/plates/colour/channel_curves.h"
#include "cli/plates/colour/result_curve.h"

namespace vozezuva::cli::plates {

// The module's bytes and the working values of one row, for the way back.
struct ResultRowSource {
    const uint8_t *before = nullptr;  // alpha, red, green, blue a pixel, as quantised
    const uint8_t *after = nullptr;   // the same after the render
    const float *working[3] = {};     // red, green and blue as kept by the way in
};

// The way back for the first pixels of a row of `count` half pixels of
// `channels` values, as many eights as it holds, from the working encoding
// through `quadratics` and, for what they leave, `curves` (the same transform);
// returns how many pixels it did: 0 where the layout is not one of the above
// or the processor has no eight-lane loops.
int halfRowFromResult(half *pixels, int channels, bool hasAlpha, bool associated, int count,
                      const ResultCurves &quadratics, const ChannelCurves &curves, const ResultRowSource &source);

}  // namespace vozezuva::cli::plates
