// An edit's frame as the page is sent it: most plates are opaque, or opaque
// but for a few columns (a soft edge, a keyed element's bounds), and alpha is
// then a quarter of the bytes for nothing. Bytes are what a frame's way to the
// screen costs most (Chromium hands a body to the page at a few hundred MB/s).
// So each row carries red, green and blue of every pixel, then the alpha of
// the columns where the plate is not opaque, then zeros to a multiple of four
// bytes (so that the page can read a row's colours as 32-bit words). The page
// takes alpha as 255 outside those columns.
//
// The columns come from the plate, before the render (the module keeps the
// plate's alpha); every packed row checks that its pixels outside them are
// opaque, so a render that has alpha elsewhere is caught, never shown wrong.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/preview/frame_view.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

// Columns [first, end) of the view's out size (empty: first == end).
struct AlphaColumns {
    int32_t first = 0;
    int32_t end = 0;
};

// The columns of `plate` that hold a pixel whose alpha is not 255 (found once a
// plate, when it is made ready).
AlphaColumns alphaColumnsOf(const standin::Image &plate);
// The out columns of `view` over those columns of the frame.
AlphaColumns alphaColumnsIn(AlphaColumns frameColumns, const FrameView &view);

std::size_t packedRowBytes(const FrameView &view, AlphaColumns alpha);

// Rows [firstRow, endRow) of the view of `image`, packed, at `to` (the start
// of row firstRow), on the calling thread; the frame rows under them must be
// final. Returns whether every pixel outside the columns is opaque (else the
// bytes are not the frame).
bool packRows(const standin::Image &image, const FrameView &view, AlphaColumns alpha, int32_t firstRow,
              int32_t endRow, uint8_t *to);

}  // namespace vozezuva::cli::preview
