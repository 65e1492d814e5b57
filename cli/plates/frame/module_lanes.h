// The way in to the module for the common half plates, RGBA (straight or
// associated alpha) and RGB, eight pixels at a time with every step in
// registers: read and convert, unpremultiply, the colour curves, quantise, and
// the module's bytes and the working values written once. The frame loops
// (module_frame.cpp) run their steps as passes over arrays instead, for every
// other layout, the pixels a row leaves past its last eight, and as the
// reference: both do the same float operations in the same order on each
// value, so they give the same bits (the tests compare them).
#pragma once

#include <OpenImageIO/half.h>

#include <cstdint>

#include "cli/plates/colour/channel_curves.h"

namespace vozezuva::cli::plates {

// Where the module's bytes and working values of a row go: `bytes` (alpha,
// red, green, blue a pixel) unless null, and the working values of red, green
// and blue unless `working[0]` is null, past the caches when `stream`.
struct ModuleRowTarget {
    uint8_t *bytes = nullptr;
    float *working[3] = {};
    bool stream = false;
};

// The way in for the first pixels of a row of `count` half pixels of
// `channels` values, as many eights as it holds, towards the working encoding
// through `curves`; returns how many pixels it did: 0 where the layout is not
// one of the above, the processor has no eight-lane loops, or the curves mix
// channels.
int halfRowToModule(const half *pixels, int channels, bool hasAlpha, bool associated, int count,
                    const ChannelCurves &curves, const ModuleRowTarget &target);

}  // namespace vozezuva::cli::plates
