#include "cli/jobs/render_job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/io/atomic_output.h"
#include "cli/io/reader_process.h"
#include "cli/cli_error.h"
#include "cli/io/downsample.h"
#include "cli/io/image_file.h"
#include "cli/jobs/progress_line.h"
#include "standin/band_render.h"

namespace vozezuva::cli {
namespace {

int32_t floorDivide(int32_t value, int32_t divisor) {
    const int32_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

void renderTask(standin::EffectInstance &effect, const RenderJob &job, const FrameTask &task,
                int bands) {
    // Each render gets an input of its own: the host hands the plug-in a
    // writable image, and frames on other threads must not see it change.
    standin::Image loaded;
    if (!task.inputPath.empty()) {
        loaded = toHostImage(task.inputPath, readImageIsolated(task.inputPath, job.reader));
    }
    const standin::Image &input = task.inputPath.empty() ? *job.still : loaded;
    const int32_t fullWidth = input.width;
    const int32_t fullHeight = input.height;
    standin::Image reduced;
    if (job.setup.downsample > 1) {
        reduced = downsample(input, job.setup.downsample);
    } else if (task.inputPath.empty()) {
        reduced = input;
    } else {
        reduced = std::move(loaded);
    }
    standin::Image output(reduced.width, reduced.height);
    const standin::RenderRequest request =
        requestFor(job.setup, task.frame, fullWidth, fullHeight);
    const standin::CommandResult result =
        standin::renderInBands(effect, request, reduced, output, bands);
    if (result.code != 0) {
        std::string what = task.outputPath + ": the plug-in failed with error code " +
                           std::to_string(result.code);
        if (!result.message.empty()) what += ": " + result.message;
        throw RuntimeFailure(what);
    }
    writeImageAtomically(task.outputPath, output);
}

}  // namespace

standin::RenderRequest requestFor(const RenderSetup &setup, int32_t frame, int32_t inputWidth,
                                  int32_t inputHeight) {
    standin::RenderRequest request;
    request.currentTime = frame * setup.rate.step;
    request.timeStep = setup.rate.step;
    request.localTimeStep = setup.rate.step;
    request.timeScale = setup.rate.timeScale;
    request.layerWidth = setup.layerWidth > 0 ? setup.layerWidth : inputWidth;
    request.layerHeight = setup.layerHeight > 0 ? setup.layerHeight : inputHeight;
    const auto factor = static_cast<uint32_t>(setup.downsample);
    request.downsampleX = HostRatio{1, factor};
    request.downsampleY = HostRatio{1, factor};
    request.originX = floorDivide(setup.originX, setup.downsample);
    request.originY = floorDivide(setup.originY, setup.downsample);
    return request;
}

void runRenderJob(standin::EffectInstance &effect, const RenderJob &job) {
    JobTally tally;
    runRenderJob(effect, job, tally);
}

void runRenderJob(standin::EffectInstance &effect, const RenderJob &job, JobTally &tally) {
    const std::size_t count = job.tasks.size();
    ProgressLine progress(static_cast<int>(count));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::string firstFailure;
    int32_t firstFailedFrame = 0;
    std::vector<int32_t> failedFrames;

    // Frames first, one per thread; threads left over when the frames are fewer
    // split each frame into bands (3 frames on 15 threads: 5 bands each).
    const std::size_t threadCount = static_cast<std::size_t>(std::max(job.threads, 1));
    const std::size_t threads = std::min<std::size_t>(count, threadCount);
    const auto bandsOf = [&](std::size_t worker) {
        if (threads == 0) return 1;
        return static_cast<int>(threadCount / threads + (worker < threadCount % threads ? 1 : 0));
    };

    const auto work = [&](std::size_t worker) {
        while (!stop.load()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            const FrameTask &task = job.tasks[index];
            std::string error;
            try {
                renderTask(effect, job, task, bandsOf(worker));
                tally.written.fetch_add(1);
                progress.frameDone();
                continue;
            } catch (const std::bad_alloc &) {
                error = task.outputPath + ": not enough memory to render the frame";
            } catch (const std::exception &failure) {
                error = failure.what();
            }
            tally.failed.fetch_add(1);
            std::lock_guard<std::mutex> lock(failureMutex);
            if (failedFrames.empty()) {
                firstFailure = error;
                firstFailedFrame = task.frame;
            }
            failedFrames.push_back(task.frame);
            if (!job.keepGoing) {
                stop.store(true);
            } else if (job.frameFailed) {
                progress.clear();
                job.frameFailed(count > 1 ? error + " (frame " + std::to_string(task.frame) + ")"
                                          : error);
            }
        }
    };

    if (threads <= 1) {
        work(0);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work, i);
        for (std::thread &worker : workers) worker.join();
    }
    if (failedFrames.empty()) return;
    progress.clear();
    const std::string written = std::to_string(tally.written.load()) + " of " +
                                std::to_string(count) + " frames written";
    if (count == 1) throw RuntimeFailure(firstFailure);
    if (!job.keepGoing) {
        throw RuntimeFailure(firstFailure + " (frame " + std::to_string(firstFailedFrame) +
                             " failed; " + written + ")");
    }
    std::sort(failedFrames.begin(), failedFrames.end());
    std::string list;
    for (int32_t frame : failedFrames) list += (list.empty() ? "" : ", ") + std::to_string(frame);
    throw RuntimeFailure(std::to_string(failedFrames.size()) + " of " + std::to_string(count) +
                         " frames failed: " + list + "; " + written);
}

}  // namespace vozezuva::cli
