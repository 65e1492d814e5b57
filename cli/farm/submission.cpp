#include "cli/farm/submission.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/farm/chunk.h"
#include "cli/farm/script_quoting.h"
#include "cli/farm/slurm_options.h"
#include "cli/options/frame_pattern.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxCpusPerTask = 1024;

// A farm node's working folder is not the submitter's: every path the tasks
// use is absolute.
std::string absolute(const std::string &path) {
    std::error_code error;
    const fs::path made = fs::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

// This program, as the tasks run it (the same build on shared storage).
std::string programPath() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw RuntimeFailure("cannot find the vozezuva program itself: " + error.message());
    return self.string();
}

// The name of the files beside the outputs: the sequence's own name.
std::string sequenceStem(const FramePattern &output) {
    const std::string name = output.sequenceName();
    return name.empty() ? "frames" : name;
}

// Slurm shows job names in every listing; keep them to plain characters.
std::string jobNameFor(const std::string &stem) {
    std::string name = "vozezuva-";
    for (const char c : stem) {
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ? c : '_';
    }
    return name.substr(0, 64);
}

void requirePrintableOptions(const RenderOptions &render, const FarmOptions &farm) {
    const std::pair<const char *, const std::optional<std::string> *> given[] = {
        {"INPUT", &render.input},          {"-o", &render.output},
        {"--params", &render.params},      {"--module", &render.module},
        {"--frames", &render.frames},      {"--downsample", &render.downsample},
        {"--layer", &render.layer},        {"--origin", &render.origin},
        {"--size", &render.size},          {"--chunks", &farm.chunks},
        {"--partition", &farm.partition},  {"--time", &farm.timeLimit},
        {"--cpus-per-task", &farm.cpusPerTask},
    };
    for (const auto &[option, value] : given) {
        if (*value) requirePrintable(option, **value);
    }
}

}  // namespace

Submission planSubmission(const RenderOptions &render, const FarmOptions &farm) {
    requirePrintableOptions(render, farm);
    if (!render.frames) {
        throw UsageError("--frames A-B is required: the range the tasks split into chunks");
    }
    if (!render.output || !FramePattern::find(*render.output)) {
        throw UsageError("-o " + render.output.value_or("OUTPUT") +
                         ": allowed an output with a frame-number pattern (out.####.png)");
    }
    if (!farm.chunks) throw UsageError("--chunks N is required: the number of tasks");

    Submission submission;
    submission.range = parseFrameRange("--frames", *render.frames);
    submission.job.chunks = parseChunkCount("--chunks", *farm.chunks, submission.range);
    if (farm.partition) submission.job.partition = parsePartition("--partition", *farm.partition);
    if (farm.timeLimit) submission.job.timeLimit = parseTimeLimit("--time", *farm.timeLimit);
    if (farm.cpusPerTask) {
        submission.job.cpusPerTask =
            parseBoundedInt("--cpus-per-task", *farm.cpusPerTask, 1, kMaxCpusPerTask);
    }

    submission.output = absolute(*render.output);
    const FramePattern output = *FramePattern::find(submission.output);
    const std::string stem = sequenceStem(output);
    const std::string folder = output.directory();
    if (folder.find('%') != std::string::npos) {
        throw UsageError("-o " + *render.output + ": its folder " + folder +
                         " holds '%', which Slurm reads in log names as a pattern; allowed a "
                         "folder without '%'");
    }
    submission.projectPath = folder + stem + ".project.json";
    submission.scriptPath = folder + stem + ".sbatch";
    submission.logFolder = folder + "logs";

    // The whole render checked as the tasks will run it, and the parameters it
    // resolves to, which the tasks read back from the project file.
    RenderOptions checked = render;
    checked.saveParams = submission.projectPath;
    const RenderPlan plan = planRender(checked);
    submission.projectText = plan.projectText;

    const std::string module = absolute(render.module ? *render.module : standin::defaultModulePath());
    std::vector<std::string> &command = submission.job.renderCommand;
    command = {programPath(), "render"};
    if (render.input) command.push_back(absolute(*render.input));
    command.insert(command.end(), {"-o", submission.output, "--frames", *render.frames, "--params",
                                   submission.projectPath, "--module", module});
    // The geometry is not part of the project file; it goes with every task.
    const std::pair<const char *, const std::optional<std::string> *> geometry[] = {
        {"--downsample", &render.downsample},
        {"--layer", &render.layer},
        {"--origin", &render.origin},
        {"--size", &render.size},
    };
    for (const auto &[option, value] : geometry) {
        if (*value) command.push_back(std::string(option) + "=" + **value);
    }

    submission.job.jobName = jobNameFor(stem);
    submission.job.logPattern = submission.logFolder + "/" + stem + ".%A_%a.log";
    submission.job.description = "vozezuva submit slurm: frames " + *render.frames + " of " +
                                 submission.output + " in " + std::to_string(submission.job.chunks) +
                                 " chunks, one array task each";
    // The folders around the given paths (the working folder, the program's).
    for (const std::string &word : command) requirePrintable("", word);
    return submission;
}

}  // namespace vozezuva::cli
