/*
 * Turns a frame number of a planned job into the image and setup the module renders from, and
 * keeps recent results. A request passes task(), which refuses unlisted numbers, then the cache,
 * and on a miss prepare(), which reads, reduces and converts the plate. The mutex guards the cache
 * list and its byte count; the frame list and sizes are set in the constructor and only read
 * afterwards. The job is held by reference, so it must outlive this object.
 */
#include "cli/preview/frame_source.h"
#include "cli/io/image_header.h"

#include <algorithm>
#include <utility>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "cli/plates/frame/module_frame.h"
#include "cli/plates/plate_downsample.h"
#include "cli/plates/plate_geometry.h"
#include "cli/session/warnings.h"

namespace vozezuva::cli::preview {
namespace {

// Room for a second and a half of 1920 x 1080 frames at full resolution (8 MB
// each), or the whole of a short range at half.
constexpr std::size_t kCacheBytes = std::size_t{300} << 20;

}  // namespace

FrameSource::FrameSource(const RenderJob &job) : job_(job) {
    for (const FrameTask &task : job_.tasks) frames_.push_back(task.frame);
    if (job_.tasks.empty()) return;
    const FrameTask &first = job_.tasks.front();
    if (first.inputPath.empty() && job_.stillPlate != nullptr) {
        width_ = headerOf(job_.stillPlate->image).width;
        height_ = headerOf(job_.stillPlate->image).height;
    } else if (!first.inputPath.empty()) {
        const ImageSize size = readImageSize(first.inputPath);
        width_ = size.width;
        height_ = size.height;
    }
}

const FrameTask &FrameSource::task(int32_t frame) const {
    // The binary search needs the tasks in ascending frame order, and frames_ has the tasks'
    // indices: with frames 10, 12, 14, asking for 12 gives index 1 and so tasks[1], while 11 lands
    // on 12, differs and throws.
    const auto found = std::lower_bound(frames_.begin(), frames_.end(), frame);
    if (found == frames_.end() || *found != frame) {
        throw UsageError("frame " + std::to_string(frame) + ": not in the preview; allowed " +
                         std::to_string(frames_.front()) + " to " + std::to_string(frames_.back()));
    }
    return job_.tasks[static_cast<std::size_t>(found - frames_.begin())];
}

// The steps of a render task up to the module's command (render_job.cpp).
PreparedFrame FrameSource::prepare(const FrameTask &task, int32_t downsample) const {
    plates::Plate plate = task.inputPath.empty() ? *job_.stillPlate
                                                 : plates::readPlate(task.inputPath, job_.plates.reading);
    for (const std::string &warning : plate.warnings) warnOnce(warning);
    PreparedFrame prepared;
    prepared.setup = job_.setup;
    // Measured before downsamplePlate changes the plate, as are the full sizes below; the
    // reduction itself reaches the module through setup.downsample.
    const plates::PlateGeometry geometry = plates::plateGeometry(plate);
    if (!prepared.setup.layerGiven) {
        prepared.setup.layerWidth = geometry.layerWidth;
        prepared.setup.layerHeight = geometry.layerHeight;
    }
    if (!prepared.setup.originGiven) {
        prepared.setup.originX = geometry.originX;
        prepared.setup.originY = geometry.originY;
    }
    prepared.setup.downsample = downsample;
    prepared.fullWidth = headerOf(plate.image).width;
    prepared.fullHeight = headerOf(plate.image).height;
    plates::downsamplePlate(plate, downsample);
    prepared.image = plates::moduleImage(plate);
    prepared.alpha = alphaColumnsOf(prepared.image);
    return prepared;
}

std::shared_ptr<const PreparedFrame> FrameSource::prepared(int32_t frame, int32_t downsample) {
    const FrameTask &source = task(frame);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto at = cache_.begin(); at != cache_.end(); ++at) {
            if (at->frame == frame && at->downsample == downsample) {
                // Splicing relinks the node at the front without copying it, which keeps the list
                // in order of last use.
                cache_.splice(cache_.begin(), cache_, at);
                return cache_.front().prepared;
            }
        }
    }
    // Read outside the lock: a slow file must not hold up frames already cached.
    auto made = std::make_shared<const PreparedFrame>(prepare(source, downsample));

    std::lock_guard<std::mutex> lock(mutex_);
    cache_.push_front({frame, downsample, made});
    cachedBytes_ += made->image.bytes.size();
    // The newest entry stays even if it alone exceeds the limit. At 8,294,400 bytes a frame, 37
    // fit in 300 MiB and the 38th drops the oldest. A caller still holding a dropped frame keeps
    // it alive through its shared_ptr.
    while (cache_.size() > 1 && cachedBytes_ > kCacheBytes) {
        cachedBytes_ -= cache_.back().prepared->image.bytes.size();
        cache_.pop_back();
    }
    return made;
}

}  // namespace vozezuva::cli::preview
