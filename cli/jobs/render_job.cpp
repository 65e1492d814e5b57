/*
 * Renders the tasks of a job on a set of workers that draw frame indexes from one shared counter.
 * For each frame renderTask takes or reads a plate, settles layer and origin, shrinks the plate,
 * runs the effect and writes the result. A worker turns an exception from that path into a
 * recorded failure, and once the workers are done runRenderJob throws a single error made from
 * those records. The effect and the job are shared by the workers, while the plate, the setup copy
 * and the module frame belong to one worker.
 */
#include "cli/jobs/render_job.h"
#include "cli/io/image_header.h"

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
#include "cli/io/image_file.h"
#include "cli/jobs/input_plate.h"
#include "cli/jobs/progress_line.h"
#include "cli/plates/frame/module_frame.h"
#include "cli/plates/plate_downsample.h"
#include "cli/plates/plate_geometry.h"
#include "cli/plates/frame/plate_render.h"
#include "cli/plates/plate_writer.h"
#include "cli/session/warnings.h"
#include "standin/band_render.h"

namespace vozezuva::cli {
namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: -5 / 2 gives -2 with
// remainder -1, so the result is -3. Without the correction negative origins would shift the other
// way from positive ones. The divisor must be positive.
int32_t floorDivide(int32_t value, int32_t divisor) {
    const int32_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// A frame's input that cannot be read while the job runs is a failure of the
// render (status 1), not of the command line.
plates::Plate readFramePlate(const std::string &path, const RenderJob &job) {
    try {
        return readInputPlate(path, job);
    } catch (const UsageError &error) {
        throw RuntimeFailure(error.what());
    }
}

// `frame` is the worker's own module frame, filled again for each of its frames
// so that a sequence reuses its buffers.
void renderTask(standin::EffectInstance &effect, const RenderJob &job, const FrameTask &task,
                int bands, plates::ModuleFrame &frame) {
    // Each render gets a plate of its own: the module's change is added to it
    // in place, and frames on other threads must not see it change.
    plates::Plate plate = task.inputPath.empty() ? *job.stillPlate : readFramePlate(task.inputPath, job);
    for (const std::string &warning : plate.warnings) warnOnce(warning);
    // A copy, because the plate's own geometry may fill it in below and the job's setup is shared
    // with other workers.
    RenderSetup setup = job.setup;
    const plates::PlateGeometry geometry = plates::plateGeometry(plate);
    if (!setup.layerGiven) {
        setup.layerWidth = geometry.layerWidth;
        setup.layerHeight = geometry.layerHeight;
    }
    if (!setup.originGiven) {
        setup.originX = geometry.originX;
        setup.originY = geometry.originY;
    }
    // Built before downsamplePlate runs, since requestFor falls back on the full-resolution input
    // size and the plate's header shows the reduced size afterwards.
    const standin::RenderRequest request = requestFor(
        setup, task.frame, headerOf(plate.image).width, headerOf(plate.image).height);
    plates::downsamplePlate(plate, setup.downsample);
    const cli::ImageHeader &sized = headerOf(plate.image);
    standin::Image output(sized.width, sized.height);
    // The plate's way to the module and back run band by band around the
    // render; on a failure the plate is thrown away.
    const standin::CommandResult result =
        plates::renderPlate(effect, request, plate, frame, output, job.plates.depth, bands);
    // A failed render throws before the writer is reached, so the frame leaves no output.
    if (result.code != 0) {
        std::string what = task.outputPath + ": the plug-in failed with error code " +
                           std::to_string(result.code);
        if (!result.message.empty()) what += ": " + result.message;
        throw RuntimeFailure(what);
    }
    for (const std::string &warning :
         plates::writePlateAtomically(task.outputPath, plate, job.plates.output)) {
        warnOnce(warning);
    }
}

}  // namespace

standin::RenderRequest requestFor(const RenderSetup &setup, int32_t frame, int32_t inputWidth,
                                  int32_t inputHeight) {
    standin::RenderRequest request;
    // Times count in units of 1/timeScale second: frame 48 with a step of 1001 starts at 48048.
    request.currentTime = frame * setup.rate.step;
    request.timeStep = setup.rate.step;
    request.localTimeStep = setup.rate.step;
    request.timeScale = setup.rate.timeScale;
    // A layer size of 0 means the input's size, and neither is divided by the downsample factor.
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
    bool firstIsUsage = false;
    std::vector<int32_t> failedFrames;

    // Frames first, one per thread; threads left over when the frames are fewer
    // split each frame into bands (3 frames on 15 threads: 5 bands each).
    const std::size_t threadCount = static_cast<std::size_t>(std::max(job.threads, 1));
    const std::size_t threads = std::min<std::size_t>(count, threadCount);
    // The remainder goes to the first workers, so no thread is lost: 16 threads on 3 frames give
    // 6, 5 and 5 bands.
    const auto bandsOf = [&](std::size_t worker) {
        if (threads == 0) return 1;
        return static_cast<int>(threadCount / threads + (worker < threadCount % threads ? 1 : 0));
    };

    const auto work = [&](std::size_t worker) {
        plates::ModuleFrame frame;
        // The stop flag is looked at between frames, so a frame already started runs to its end.
        while (!stop.load()) {
            // The atomic increment hands each index to one worker. Frames start in task order but
            // may finish in another; a worker that draws an index past the end leaves.
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            const FrameTask &task = job.tasks[index];
            std::string error;
            bool usage = false;
            try {
                renderTask(effect, job, task, bandsOf(worker), frame);
                // Counted once renderTask has returned, that is after the frame's file was
                // written.
                tally.written.fetch_add(1);
                progress.frameDone();
                continue;
            } catch (const std::bad_alloc &) {
                error = task.outputPath + ": not enough memory to render the frame";
            } catch (const UsageError &failure) {
                // An option that only the writer judges (a compression the
                // format lacks) is still the command line's fault.
                error = failure.what();
                usage = true;
            } catch (const std::exception &failure) {
                error = failure.what();
            }
            tally.failed.fetch_add(1);
            // Held to the end of the iteration, so calls to frameFailed never overlap. "First"
            // means the first failure to get the lock, which need not be the lowest frame number.
            std::lock_guard<std::mutex> lock(failureMutex);
            if (failedFrames.empty()) {
                firstFailure = error;
                firstFailedFrame = task.frame;
                firstIsUsage = usage;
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

    // One worker runs on the calling thread, which also covers a job without tasks: the first
    // index is already past the end.
    if (threads <= 1) {
        work(0);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work, i);
        // After the joins no worker is left, so the failure records can be read without the lock.
        for (std::thread &worker : workers) worker.join();
    }
    if (failedFrames.empty()) return;
    progress.clear();
    const std::string written = std::to_string(tally.written.load()) + " of " +
                                std::to_string(count) + " frames written";
    // A job of one frame reports that frame's error unchanged even with keepGoing, since a list of
    // one would say less.
    if (count == 1 || !job.keepGoing) {
        const std::string message =
            count == 1 ? firstFailure
                       : firstFailure + " (frame " + std::to_string(firstFailedFrame) +
                             " failed; " + written + ")";
        // The error type carries the fault: a writer's complaint about an option stays a
        // UsageError here, while input errors were already made RuntimeFailure by readFramePlate.
        if (firstIsUsage) throw UsageError(message);
        throw RuntimeFailure(message);
    }
    // Workers record failures in the order they happen; sorting gives the same list for the same
    // set of failed frames.
    std::sort(failedFrames.begin(), failedFrames.end());
    std::string list;
    for (int32_t frame : failedFrames) list += (list.empty() ? "" : ", ") + std::to_string(frame);
    throw RuntimeFailure(std::to_string(failedFrames.size()) + " of " + std::to_string(count) +
                         " frames failed: " + list + "; " + written);
}

}  // namespace vozezuva::cli
