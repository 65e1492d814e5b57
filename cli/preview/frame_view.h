// The part of a frame the page asks for and the size it wants it at: the
// region (in pixels of the frame as rendered, at the preview resolution) that
// the viewer shows, and the size of that region on screen when that is smaller.
// At 1:1 and 2:1 the page asks for the visible region at its own size, so the
// bytes it draws are the module's; at fit it asks for the whole frame at the size
// it is drawn, and the server reduces it (area_reduce.h), as a viewer's canvas
// would, instead of sending pixels that the screen cannot show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vozezuva::cli::preview {

struct FrameView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;   // the region, 1 or more pixels
    int32_t height = 0;
    int32_t outWidth = 0;   // 1 to width
    int32_t outHeight = 0;  // 1 to height

    // The bytes are the frame's own pixels, not a reduction.
    bool exact() const { return outWidth == width && outHeight == height; }
};

// All of a frame at its own size.
FrameView wholeFrame(int32_t width, int32_t height);

// "X,Y,W,H,OUTW,OUTH" of non-negative integers, W, H, OUTW and OUTH at least 1
// and OUTW <= W, OUTH <= H (the server only reduces; the page enlarges). Throws
// UsageError naming `what`, the value and what is allowed.
FrameView parseFrameView(std::string_view what, std::string_view text);

// "X,Y,W,H,OUTW,OUTH", as parseFrameView reads it.
std::string frameViewText(const FrameView &view);

// Throws UsageError when the region reaches outside a width x height frame.
void checkFrameView(std::string_view what, const FrameView &view, int32_t width, int32_t height);

}  // namespace vozezuva::cli::preview
