// The plates the preview shows: the frames of the input the command was given,
// by frame number only (a request names a frame, never a file), each reduced to
// the preview resolution the way a host reduces its inputs. The few plates used
// last are kept, so that scrubbing back and forth and playing a short range
// read each file once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/render_job.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

class FrameSource {
public:
    // `tasks` lists the frames in order with their files (an empty path: `still`).
    FrameSource(std::vector<FrameTask> tasks, const standin::Image *still);

    const std::vector<int32_t> &frames() const { return frames_; }
    bool has(int32_t frame) const;
    // The size of the plate at full resolution.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The frame's plate at 1/downsample resolution. Throws UsageError when the
    // frame is not one of frames(), or when its file cannot be read.
    std::shared_ptr<const standin::Image> plate(int32_t frame, int32_t downsample);

private:
    struct Cached {
        int32_t frame;
        int32_t downsample;
        std::shared_ptr<const standin::Image> image;
    };
    const FrameTask &task(int32_t frame) const;

    std::vector<FrameTask> tasks_;
    std::vector<int32_t> frames_;
    const standin::Image *still_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::mutex mutex_;
    std::list<Cached> cache_;  // most recently used first
    std::size_t cachedBytes_ = 0;
};

}  // namespace vozezuva::cli::preview
