/*
 * Builds the canvas bytes of a view, copying pixels when the view is exact and averaging them when
 * it is smaller. canvasBytes allocates the whole result, splits its rows into bands and runs
 * canvasRows for each band on the shared pool. Errors are carried back to the calling thread and
 * thrown there.
 */
#include "cli/preview/canvas_bytes.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "cli/preview/area_reduce.h"
#include "standin/band_render.h"
#include "standin/worker_pool.h"

namespace vozezuva::cli::preview {
namespace {

// Rows of the frame's own pixels, alpha moved from the first byte to the last.
void copyRows(const standin::Image &image, const FrameView &view, int32_t firstRow, int32_t endRow, uint8_t *to) {
    // Used for exact views, where the view's width is also the output's width.
    const auto width = static_cast<std::size_t>(view.width);
    for (int32_t y = firstRow; y < endRow; ++y, to += width * 4) {
        const uint8_t *from = image.pixel(view.x, view.y + y);
        for (std::size_t x = 0; x < width; ++x) {
            to[x * 4 + 0] = from[x * 4 + 1];
            to[x * 4 + 1] = from[x * 4 + 2];
            to[x * 4 + 2] = from[x * 4 + 3];
            to[x * 4 + 3] = from[x * 4 + 0];
        }
    }
}

// Enough rows a band that handing it out costs little beside the work.
constexpr int32_t kMinimumBandPixels = 64 * 1024;

}  // namespace

std::size_t canvasByteCount(const FrameView &view) {
    // Widened before multiplying, so the product is not computed in 32 bits.
    return static_cast<std::size_t>(view.outWidth) * 4 * static_cast<std::size_t>(view.outHeight);
}

// Plain new[] leaves the bytes uninitialised, where std::make_shared would zero them.
std::shared_ptr<uint8_t[]> unfilledCanvasBytes(std::size_t size) { return std::shared_ptr<uint8_t[]>(new uint8_t[size]); }

void canvasRows(const standin::Image &image, const FrameView &view, int32_t firstRow, int32_t endRow, uint8_t *to) {
    if (view.exact()) {
        copyRows(image, view, firstRow, endRow, to);
    } else {
        reduceArea(image, view, firstRow, endRow, to);
    }
}

CanvasBytes canvasBytes(const standin::Image &image, const FrameView &view) {
    const std::size_t rowBytes = static_cast<std::size_t>(view.outWidth) * 4;
    std::shared_ptr<uint8_t[]> bytes = unfilledCanvasBytes(canvasByteCount(view));  // every byte is written below
    uint8_t *out = bytes.get();
    const int64_t pixels = static_cast<int64_t>(view.outWidth) * view.outHeight;
    // A 1920 x 1080 output has 2073600 pixels, and 2073600 / 65536 gives 31 bands. Small outputs
    // get one band, huge ones at most 64.
    const auto bands = static_cast<int32_t>(std::clamp<int64_t>(pixels / kMinimumBandPixels, 1, 64));
    // A band's scratch memory may run out; the pool's tasks must not throw.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));
    standin::WorkerPool::shared().run(bands, [&](int32_t band) {
        const standin::BandRows rows = standin::bandRows(view.outHeight, bands, band);
        // Each band starts at its own first row in the shared buffer, so the threads need no lock.
        uint8_t *to = out + static_cast<std::size_t>(rows.first) * rowBytes;
        try {
            canvasRows(image, view, rows.first, rows.end, to);
        } catch (...) {
            // Each band has its own slot, so storing a failure needs no lock either.
            failures[static_cast<std::size_t>(band)] = std::current_exception();
        }
    });
    // If several bands failed, the lowest-numbered one is reported and the rest are dropped.
    for (const std::exception_ptr &failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return {std::move(bytes), canvasByteCount(view)};
}

CanvasBytes canvasBytes(const standin::Image &image) { return canvasBytes(image, wholeFrame(image.width, image.height)); }

}  // namespace vozezuva::cli::preview
