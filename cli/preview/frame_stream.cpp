#include "cli/preview/frame_stream.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vozezuva::cli::preview {
namespace {

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The region rows [first, end) (relative to the view) that row `row` of the
// bytes is made from: its own row when exact, else the rows with a share of
// its rectangle (area_reduce.h: output row i spans [i n, (i + 1) n) in units of
// 1/m of a region row).
struct RegionRows {
    int32_t first = 0;
    int32_t end = 0;
};

RegionRows regionRowsOf(const FrameView &view, int32_t row) {
    const int64_t n = view.height;
    const int64_t m = view.outHeight;
    const int64_t from = row * n;
    const int64_t to = from + n;
    return {static_cast<int32_t>(from / m), static_cast<int32_t>((to - 1) / m + 1)};
}

// The rows of the bytes made from any of the region rows [first, end).
RegionRows rowsUsing(const FrameView &view, int32_t first, int32_t end) {
    const int64_t n = view.height;
    const int64_t m = view.outHeight;
    // Row i reaches region row j when i n < (j + 1) m and (i + 1) n > j m.
    const auto firstRow = static_cast<int32_t>(int64_t{first} * m / n);
    const auto endRow = static_cast<int32_t>(std::min<int64_t>(m, (int64_t{end} * m + n - 1) / n));
    return {firstRow, endRow};
}

}  // namespace

FrameStream::FrameStream(std::shared_ptr<const standin::Image> image, const FrameView &view,
                         std::optional<AlphaColumns> packed)
    : image_(std::move(image)),
      view_(view),
      packed_(packed),
      rowBytes_(packed ? packedRowBytes(view, *packed) : static_cast<std::size_t>(view.outWidth) * 4),
      regionRowFinal_(static_cast<std::size_t>(view.height), false),
      rows_(static_cast<std::size_t>(view.outHeight), Row::waiting) {
    size_ = rowBytes_ * static_cast<std::size_t>(view.outHeight);
    std::shared_ptr<uint8_t[]> bytes = unfilledCanvasBytes(size_);  // each row is written once it is final
    out_ = bytes.get();
    bytes_ = std::move(bytes);
}

std::shared_ptr<FrameStream> FrameStream::ofFinished(std::shared_ptr<const standin::Image> image,
                                                     const FrameView &view, double renderMilliseconds) {
    auto stream = std::make_shared<FrameStream>(image, view);
    const auto start = std::chrono::steady_clock::now();
    CanvasBytes bytes = canvasBytes(*image, view);
    std::lock_guard<std::mutex> lock(stream->mutex_);
    stream->bytes_ = std::move(bytes.data);
    stream->out_ = nullptr;
    std::fill(stream->rows_.begin(), stream->rows_.end(), Row::made);
    stream->made_ = view.outHeight;
    stream->ended_ = true;
    stream->renderMilliseconds_ = renderMilliseconds;
    stream->bytesMilliseconds_ = millisecondsBetween(start, std::chrono::steady_clock::now());
    stream->image_.reset();
    return stream;
}

void FrameStream::rowsFinal(int32_t first, int32_t end) noexcept {
    // The part of the view's region among them, relative to the region.
    first = std::max(first - view_.y, 0);
    end = std::min(end - view_.y, view_.height);
    if (first >= end) return;
    // The rows claimed here are consecutive: only the first and the last
    // candidates can lack a row of another band, or be another thread's.
    RegionRows claimed{0, 0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fill(regionRowFinal_.begin() + first, regionRowFinal_.begin() + end, true);
        const RegionRows candidates = rowsUsing(view_, first, end);
        for (int32_t row = candidates.first; row < candidates.end; ++row) {
            Row &state = rows_[static_cast<std::size_t>(row)];
            if (state != Row::waiting) continue;
            const RegionRows from = regionRowsOf(view_, row);
            if (!std::all_of(regionRowFinal_.begin() + from.first, regionRowFinal_.begin() + from.end,
                             [](bool final) { return final; })) {
                continue;
            }
            if (claimed.first == claimed.end) {
                claimed = {row, row + 1};
            } else if (claimed.end == row) {
                claimed.end = row + 1;
            } else {
                continue;  // not reached (see above); a later report or finish() makes it
            }
            state = Row::making;
        }
    }
    if (claimed.first < claimed.end) make(claimed.first, claimed.end);
}

void FrameStream::make(int32_t first, int32_t end) noexcept {
    std::string failure;
    bool opaque = true;
    try {
        uint8_t *to = out_ + static_cast<std::size_t>(first) * rowBytes_;
        if (packed_) {
            opaque = packRows(*image_, view_, *packed_, first, end, to);
        } else {
            canvasRows(*image_, view_, first, end, to);
        }
    } catch (const std::exception &error) {
        failure = std::string("making the frame's bytes: ") + error.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opaque) alphaLost_ = true;
    std::fill(rows_.begin() + first, rows_.begin() + end, Row::made);
    while (made_ < view_.outHeight && rows_[static_cast<std::size_t>(made_)] == Row::made) ++made_;
    if (!failure.empty() && error_.empty()) error_ = std::move(failure);
    changed_.notify_all();
}

void FrameStream::finish(double renderMilliseconds) noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        renderMilliseconds_ = renderMilliseconds;
        renderEnd_ = std::chrono::steady_clock::now();
    }
    // Every band reports its rows; this is for rows that no band reported.
    rowsFinal(view_.y, view_.y + view_.height);
    std::lock_guard<std::mutex> lock(mutex_);
    bytesMilliseconds_ = millisecondsBetween(renderEnd_, std::chrono::steady_clock::now());
    if (made_ < view_.outHeight && error_.empty()) error_ = "the frame's bytes were not all made";
    ended_ = true;
    image_.reset();
    changed_.notify_all();
}

void FrameStream::fail(const std::string &error) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = error.empty() ? std::string("the render failed") : error;
    ended_ = true;
    image_.reset();
    changed_.notify_all();
}

void FrameStream::waitUntilEnded() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
}

FrameStream::Progress FrameStream::progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {static_cast<std::size_t>(made_) * rowBytes_, ended_};
}

FrameStream::Progress FrameStream::waitBeyond(std::size_t sent) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || static_cast<std::size_t>(made_) * rowBytes_ > sent; });
    return {static_cast<std::size_t>(made_) * rowBytes_, ended_};
}

bool FrameStream::alphaLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alphaLost_;
}

std::string FrameStream::error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

double FrameStream::renderMilliseconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return renderMilliseconds_;
}

double FrameStream::bytesMilliseconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesMilliseconds_;
}

}  // namespace vozezuva::cli::preview
