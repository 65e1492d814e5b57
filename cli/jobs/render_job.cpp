#include "cli/jobs/render_job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/io/atomic_output.h"
#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "cli/jobs/progress_line.h"
#include "cli/plates/module_frame.h"
#include "cli/plates/plate_downsample.h"
#include "cli/plates/plate_geometry.h"
#include "cli/plates/plate_writer.h"
#include "cli/session/warnings.h"
#include "standin/band_render.h"

namespace vozezuva::cli {
namespace {

int32_t floorDivide(int32_t value, int32_t divisor) {
    const int32_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

void renderTask(standin::EffectInstance &effect, const RenderJob &job, const FrameTask &task,
                int bands) {
    // Each render gets a plate of its own: the module's change is added to it
    // in place, and frames on other threads must not see it change.
    plates::Plate plate = task.inputPath.empty() ? *job.stillPlate
                                                 : plates::readPlate(task.inputPath, job.plates.reading);
    for (const std::string &warning : plate.warnings) warnOnce(warning);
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
    const standin::RenderRequest request = requestFor(
        setup, task.frame, plate.image.spec().width, plate.image.spec().height);
    plates::downsamplePlate(plate, setup.downsample);
    plates::ModuleFrame frame = plates::moduleFrame(plate);
    standin::Image output(frame.image.width, frame.image.height);
    const standin::CommandResult result =
        standin::renderInBands(effect, request, frame.image, output, bands);
    if (result.code != 0) {
        std::string what = "frame " + std::to_string(task.frame) +
                           ": the plug-in failed with error code " + std::to_string(result.code);
        if (!result.message.empty()) what += ": " + result.message;
        throw RuntimeFailure(what);
    }
    plates::addModuleResult(plate, frame, output, job.plates.depth);
    for (const std::string &warning :
         plates::writePlateAtomically(task.outputPath, plate, job.plates.output)) {
        warnOnce(warning);
    }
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
    const std::size_t count = job.tasks.size();
    ProgressLine progress(static_cast<int>(count));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;

    // Frames first, one per thread; threads left over when the frames are fewer
    // split each frame into bands (3 frames on 15 threads: 5 bands each).
    const std::size_t threadCount = static_cast<std::size_t>(std::max(job.threads, 1));
    const std::size_t threads = std::min<std::size_t>(count, threadCount);
    const auto bandsOf = [&](std::size_t worker) {
        if (threads == 0) return 1;
        return static_cast<int>(threadCount / threads + (worker < threadCount % threads ? 1 : 0));
    };

    const auto work = [&](std::size_t worker) {
        while (!failed.load()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            try {
                renderTask(effect, job, job.tasks[index], bandsOf(worker));
                progress.frameDone();
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                failed.store(true);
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
    if (failure) {
        progress.clear();
        std::rethrow_exception(failure);
    }
}

}  // namespace vozezuva::cli
