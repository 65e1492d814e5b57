#include "cli/preview/frame_source.h"

#include <algorithm>
#include <utility>

#include "cli/cli_error.h"
#include "cli/io/downsample.h"
#include "cli/io/image_file.h"

namespace vozezuva::cli::preview {
namespace {

// Room for a second and a half of 1920 x 1080 plates at full resolution (8 MB
// each), or the whole of a short range at half.
constexpr std::size_t kCacheBytes = std::size_t{300} << 20;

}  // namespace

FrameSource::FrameSource(std::vector<FrameTask> tasks, const standin::Image *still)
    : tasks_(std::move(tasks)), still_(still) {
    for (const FrameTask &task : tasks_) frames_.push_back(task.frame);
    if (still_ != nullptr) {
        width_ = still_->width;
        height_ = still_->height;
    }
    for (const FrameTask &task : tasks_) {
        if (task.inputPath.empty()) continue;
        const ImageSize size = readImageSize(task.inputPath);
        width_ = size.width;
        height_ = size.height;
        break;
    }
}

bool FrameSource::has(int32_t frame) const {
    return std::binary_search(frames_.begin(), frames_.end(), frame);
}

const FrameTask &FrameSource::task(int32_t frame) const {
    const auto found = std::lower_bound(frames_.begin(), frames_.end(), frame);
    if (found == frames_.end() || *found != frame) {
        throw UsageError("frame " + std::to_string(frame) + ": not in the preview; allowed " +
                         std::to_string(frames_.front()) + " to " + std::to_string(frames_.back()));
    }
    return tasks_[static_cast<std::size_t>(found - frames_.begin())];
}

std::shared_ptr<const standin::Image> FrameSource::plate(int32_t frame, int32_t downsample) {
    const FrameTask &source = task(frame);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto at = cache_.begin(); at != cache_.end(); ++at) {
            if (at->frame == frame && at->downsample == downsample) {
                cache_.splice(cache_.begin(), cache_, at);
                return cache_.front().image;
            }
        }
    }
    // Read outside the lock: a slow file must not hold up plates already cached.
    standin::Image full = source.inputPath.empty() ? *still_ : readImageFile(source.inputPath);
    auto image = std::make_shared<const standin::Image>(
        downsample > 1 ? cli::downsample(full, downsample) : std::move(full));

    std::lock_guard<std::mutex> lock(mutex_);
    cache_.push_front({frame, downsample, image});
    cachedBytes_ += image->bytes.size();
    while (cache_.size() > 1 && cachedBytes_ > kCacheBytes) {
        cachedBytes_ -= cache_.back().image->bytes.size();
        cache_.pop_back();
    }
    return image;
}

}  // namespace vozezuva::cli::preview
