// A region of a frame made smaller for display by area averaging: each output
// pixel covers a rectangle of the region (region size / output size in each
// direction, so usually fractions of pixels), and its value is the mean of the
// frame pixels under that rectangle, each weighted by how much of it lies
// inside. The weights are integers (lengths in units of 1 / output size), so
// the result is exact up to one rounding at the end.
//
// Colours are averaged premultiplied by alpha, as a canvas scales an image, so
// the colour of a transparent pixel never bleeds into its neighbours; the result
// is stored unpremultiplied again (what a canvas's image data holds). A pixel
// whose rectangle is wholly transparent is 0, 0, 0, 0.
//
// This is only ever for showing a frame smaller than it is: at 1:1 and 2:1 the
// page gets the module's own pixels.
#pragma once

#include <cstdint>

#include "cli/preview/frame_view.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

// Writes rows [firstRow, endRow) of the view's outWidth x outHeight result as
// red, green, blue, alpha bytes, outWidth * 4 a row, starting at `to` (which
// points at the start of row firstRow). The view lies within the frame.
void reduceArea(const standin::Image &frame, const FrameView &view, int32_t firstRow, int32_t endRow, uint8_t *to);

}  // namespace vozezuva::cli::preview
