// The plates the preview shows: the frames of the input the command was given,
// by frame number only (a request names a frame, never a file). Each is read
// and made ready for the module exactly as `render` makes it ready (the plate's
// windows giving the layer and origin unless --layer and --origin did, reduced
// to the preview resolution, turned into the module's 8-bit image). The few
// frames used last are kept, so that scrubbing and playing a short range read
// each file once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/jobs/render_job.h"
#include "cli/preview/packed_rows.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

// One frame ready to render: the module's input and the geometry of its
// render command.
struct PreparedFrame {
    standin::Image image;  // at the preview resolution
    RenderSetup setup;     // layer and origin resolved, downsample set
    int32_t fullWidth = 0;  // the plate's size before reduction
    int32_t fullHeight = 0;
    AlphaColumns alpha;     // the columns of image with alpha (packed_rows.h)
};

class FrameSource {
public:
    // The frames, files, still and plate settings of a planned job.
    explicit FrameSource(const RenderJob &job);

    const std::vector<int32_t> &frames() const { return frames_; }
    // The size of the first frame at full resolution.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The frame at 1/downsample resolution. Throws UsageError when the frame is
    // not one of frames(), or when its file cannot be read.
    std::shared_ptr<const PreparedFrame> prepared(int32_t frame, int32_t downsample);

private:
    struct Cached {
        int32_t frame;
        int32_t downsample;
        std::shared_ptr<const PreparedFrame> prepared;
    };
    const FrameTask &task(int32_t frame) const;
    PreparedFrame prepare(const FrameTask &task, int32_t downsample) const;

    const RenderJob &job_;
    std::vector<int32_t> frames_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::mutex mutex_;
    std::list<Cached> cache_;  // most recently used first
    std::size_t cachedBytes_ = 0;
};

}  // namespace vozezuva::cli::preview
