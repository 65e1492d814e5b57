// Frames travel to the page as raw bytes in the order a canvas takes them: red,
// green, blue, alpha, rows packed top to bottom. Nothing is compressed (the
// module's noise leaves the frames nearly incompressible: deflate at its fastest
// level keeps 79 % of a 1920 x 1080 frame's colour bytes) or premultiplied. A view
// that is exact (frame_view.h) holds exactly the bytes the plug-in wrote, only
// reordered from the host's alpha, red, green, blue; a smaller one is reduced
// by area averaging (area_reduce.h).
//
// The rows are made on the process's worker pool, in bands, into memory that
// nothing clears first, so that the page faults of a fresh buffer are taken by
// those threads too.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "cli/preview/frame_view.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

struct CanvasBytes {
    std::shared_ptr<const uint8_t[]> data;
    std::size_t size = 0;

    std::string_view text() const { return {reinterpret_cast<const char *>(data.get()), size}; }
};

// `view` lies within the image.
CanvasBytes canvasBytes(const standin::Image &image, const FrameView &view);
// Rows [firstRow, endRow) of those bytes, at `to` (the start of row firstRow),
// on the calling thread. The view's frame rows under them must be final.
void canvasRows(const standin::Image &image, const FrameView &view, int32_t firstRow, int32_t endRow, uint8_t *to);
// The size of the bytes of `view`, and memory for them, not cleared (whoever
// fills it writes every byte).
std::size_t canvasByteCount(const FrameView &view);
std::shared_ptr<uint8_t[]> unfilledCanvasBytes(std::size_t size);
CanvasBytes canvasBytes(const standin::Image &image);

}  // namespace vozezuva::cli::preview
