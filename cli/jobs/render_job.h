// A render of one or more frames through an effect instance. Frames run on
// several threads at once the way a host with multi-frame rendering sends them,
// and when there are fewer frames than threads each frame is split into bands,
// each band its own render command (standin/band_render.h): the plug-in keeps
// nothing between renders and measures every pixel's noise from its place in
// the layer, so the bytes of a frame do not depend on the thread count or order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/io/reader_process.h"
#include "cli/options/value_syntax.h"
#include "cli/plates/plate.h"
#include "cli/plates/plate_options.h"
#include "standin/effect_instance.h"
#include "standin/image.h"

namespace vozezuva::cli {

// The time base and geometry shared by every frame of a job.
struct RenderSetup {
    FrameRate rate;
    int32_t downsample = 1;   // render at 1/N resolution
    int32_t layerWidth = 0;   // full resolution; 0: the input's size
    int32_t layerHeight = 0;
    int32_t originX = 0;      // the host's originX and originY at full resolution
    int32_t originY = 0;
    // Without --layer and --origin each plate's windows give them (plate_geometry.h).
    bool layerGiven = false;
    bool originGiven = false;
};

// The render command for one frame of an input of the given full-resolution
// size. A downsampled render keeps the layer at its full size and gives the
// origin in the reduced image's pixels (rounded down), where the plug-in
// measures positions.
standin::RenderRequest requestFor(const RenderSetup &setup, int32_t frame, int32_t inputWidth,
                                  int32_t inputHeight);

struct FrameTask {
    int32_t frame = 0;
    std::string inputPath;  // empty: the job's still image
    std::string outputPath;
};

struct RenderJob {
    std::vector<FrameTask> tasks;
    const standin::Image *still = nullptr;  // the input of tasks without a path
    const plates::Plate *stillPlate = nullptr;  // ...as a plate
    plates::PlateSettings plates;           // how plates are read and written
    RenderSetup setup;
    int threads = 1;
    ReaderSettings reader;   // how input files are read
    bool keepGoing = false;  // render the other frames after a failure
    // Told each frame's failure (one line) when keepGoing is set.
    std::function<void(const std::string &)> frameFailed;
};

// How far a job got; read by the interrupt handler while the job runs.
struct JobTally {
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
};

// Renders and writes every frame. Without keepGoing it stops at the first
// failure (frames being rendered on other threads finish) and throws
// RuntimeFailure with that frame's error, which frame failed and how many were
// written; with it, every frame is tried, each failure is told to frameFailed,
// and the RuntimeFailure at the end lists the frames that failed. Frames
// already finished stay written, and no frame is ever written in part.
void runRenderJob(standin::EffectInstance &effect, const RenderJob &job, JobTally &tally);
void runRenderJob(standin::EffectInstance &effect, const RenderJob &job);

}  // namespace vozezuva::cli
