// The render command's options turned into a checked plan: the effect session
// with every parameter set, the frames to render with their input and output
// files, and the project file to save. Everything the user can get wrong is
// found here, before anything is rendered or written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/session/effect_session.h"
#include "cli/jobs/render_job.h"
#include "cli/plates/plate_options.h"
#include "standin/image.h"

namespace vozezuva::cli {

// The options as typed; an option that was not given is empty.
struct RenderOptions {
    std::optional<std::string> input;  // none: the built-in image
    std::optional<std::string> output;
    std::optional<std::string> variant;
    std::optional<std::string> noise;
    std::map<std::string, std::string> sliders;  // "--hue" -> "50" or "0:0,24:50"
    std::optional<std::string> frame;
    std::optional<std::string> frames;
    std::optional<std::string> chunk;  // "K/N": chunk K of N of the --frames range
    std::optional<std::string> fps;
    std::optional<std::string> downsample;
    std::optional<std::string> layer;
    std::optional<std::string> origin;
    std::optional<std::string> threads;
    std::optional<std::string> size;  // of the built-in image
    std::optional<std::string> params;
    std::optional<std::string> saveParams;
    std::optional<std::string> module;
    std::optional<std::string> memoryLimit;    // bytes one frame may hold
    std::optional<std::string> readTimeLimit;  // seconds one input read may take
    bool skipExisting = false;                 // render only frames whose output is missing
    bool keepGoing = false;                    // render the other frames after a failure
    plates::PlateOptionTexts plates;  // reading and writing plates (render only)
};

struct RenderPlan {
    std::unique_ptr<EffectSession> session;
    std::unique_ptr<standin::Image> still;  // the input of every frame without a file
    std::unique_ptr<plates::Plate> stillPlate;  // ...as a plate, or the still input file
    RenderJob job;                          // no tasks when only saving parameters
    std::optional<std::string> saveParamsPath;
    std::string projectText;
    std::vector<std::string> outputs;   // every output of the range, skipped ones included
    int skipped = 0;                    // frames left out by --skip-existing
    std::vector<std::string> warnings;  // each one line, for "<command>: warning: "
};

// Throws UsageError for anything wrong in the options or the input files, and
// RuntimeFailure when the module cannot be used.
RenderPlan planRender(const RenderOptions &options);

// The same checks and set-up for a command that shows frames instead of writing
// them: no output is needed, and job.tasks lists every frame of the range with
// its input file (none for the still) and an empty output path.
RenderPlan planPreview(const RenderOptions &options);

// The number of render threads when --threads is not given.
int defaultThreadCount();

}  // namespace vozezuva::cli
