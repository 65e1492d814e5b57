// A farm submission planned from the render options: the checked render (every
// input frame, the output pattern, the look), where its files go beside the
// outputs, and the batch script. Nothing is written here; a mistake is found
// before anything is.
//
// Beside the outputs of out/noisy.####.png:
//   out/noisy.project.json   the parameters every task renders with
//   out/noisy.sbatch         the batch script
//   out/logs/                one log per task, noisy.<job>_<task>.log
#pragma once

#include <optional>
#include <string>

#include "cli/farm/sbatch_script.h"
#include "cli/jobs/render_plan.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

// The farm's own options as typed.
struct FarmOptions {
    std::optional<std::string> chunks;
    std::optional<std::string> partition;
    std::optional<std::string> timeLimit;
    std::optional<std::string> cpusPerTask;
};

struct Submission {
    std::string projectPath;
    std::string projectText;
    std::string scriptPath;
    std::string logFolder;
    std::string output;  // the output pattern, absolute
    FrameRange range;
    SbatchJob job;
};

// Throws UsageError for anything wrong in the options, RuntimeFailure when the
// module cannot be used.
Submission planSubmission(const RenderOptions &render, const FarmOptions &farm);

}  // namespace vozezuva::cli
