// The canvas bytes (canvas_bytes.h) of a view of a frame that is still being
// rendered, made as the module finishes its bands, so that the first rows are
// on their way to the page while the last ones render. At half resolution the
// body takes the browser longer than the render (6 to 8 ms against 2 to 3 for
// 2 MB), so sending it as the bands finish hides nearly all of the render.
//
// The render's threads report each band's rows as final (rowsFinal); each row
// of the bytes whose frame rows are all final is then made on the thread that
// reported the last of them (a row of a reduction reads up to a few frame rows,
// which may belong to two bands), so the bytes are made on the render's
// threads, band by band. The writer waits for the next rows in order
// (waitBeyond) and sends them. The bytes are those canvasBytes gives the
// finished frame, whatever order the bands finish in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/preview/canvas_bytes.h"
#include "cli/preview/frame_view.h"
#include "cli/preview/packed_rows.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

class FrameStream {
public:
    // The bytes of `view` of `image` (the render's output, which must lie
    // around the view) as its rows become final: canvas bytes, or with
    // `packed` its rows packed with the alpha of those columns (packed_rows.h).
    FrameStream(std::shared_ptr<const standin::Image> image, const FrameView &view,
                std::optional<AlphaColumns> packed = std::nullopt);
    // All of them at once, made on the worker pool: an image that is final
    // already (rendered for an earlier request).
    static std::shared_ptr<FrameStream> ofFinished(std::shared_ptr<const standin::Image> image,
                                                   const FrameView &view, double renderMilliseconds);

    // Rows [first, end) of the image are final. Called from the render's
    // threads; makes the rows of the bytes that were waiting only for these.
    // Never throws (a failure to make them ends the stream with its message).
    void rowsFinal(int32_t first, int32_t end) noexcept;

    // The render ended well: rows not reported final yet are made now.
    void finish(double renderMilliseconds) noexcept;
    // The render failed or threw: the stream ends with `error`.
    void fail(const std::string &error) noexcept;

    struct Progress {
        std::size_t ready = 0;  // bytes [0, ready) are made
        bool ended = false;     // nothing more will be made
    };
    Progress progress();
    // Waits until more than `sent` bytes are made or the stream ended.
    Progress waitBeyond(std::size_t sent);
    void waitUntilEnded();

    const FrameView &view() const { return view_; }
    const std::optional<AlphaColumns> &packed() const { return packed_; }
    const uint8_t *data() const { return bytes_.get(); }
    // All the bytes, once ended without an error.
    CanvasBytes bytes() const { return {bytes_, size_}; }
    std::size_t size() const { return size_; }
    // Once ended: the error ("" when every byte was made), whether packed
    // rows found alpha outside their columns (the bytes then are not the frame:
    // ask again), the module's render time and the time from its end until the
    // last byte was made.
    std::string error();
    bool alphaLost();
    double renderMilliseconds();
    double bytesMilliseconds();

private:
    // Makes rows [first, end) of the bytes (claimed by this thread), then
    // marks them made.
    void make(int32_t first, int32_t end) noexcept;
    void endWith(std::string error);

    std::shared_ptr<const standin::Image> image_;  // until every row is made: then it may be reused
    FrameView view_;
    std::optional<AlphaColumns> packed_;
    std::shared_ptr<const uint8_t[]> bytes_;
    uint8_t *out_ = nullptr;  // bytes_, while rows are still to be made
    std::size_t size_ = 0;
    std::size_t rowBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> regionRowFinal_;  // rows of the view's region
    enum class Row : uint8_t { waiting, making, made };
    std::vector<Row> rows_;  // rows of the bytes
    int32_t made_ = 0;       // rows [0, made_) of the bytes are made
    bool ended_ = false;
    bool alphaLost_ = false;
    std::string error_;
    double renderMilliseconds_ = 0.0;
    double bytesMilliseconds_ = 0.0;
    std::chrono::steady_clock::time_point renderEnd_{};
};

}  // namespace vozezuva::cli::preview
