/*
 * Turns a frame range into a Slurm array job. The run method checks the manager, collects the farm
 * options and the look options, and lets planSubmission combine them into paths, texts and a job,
 * from which the batch script is made. Everything up to the script happens in memory, so a dry run
 * can stop there. A real run then makes the log folder, writes the project file and the script,
 * and calls sbatch, in that order.
 */
#include "cli/commands/submit_command.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/commands/render_command.h"
#include "cli/farm/sbatch_run.h"
#include "cli/farm/script_quoting.h"
#include "cli/farm/submission.h"
#include "cli/io/atomic_output.h"

namespace vozezuva::cli {
namespace {

constexpr const char *kSubmitExamples = R"(
Examples:
  vozezuva submit slurm plate.####.exr -o /farm/shot/noisy.####.exr --frames 1001-1240 \
      --chunks 24 --cpus-per-task 8 --partition render --time 2:00:00 --hue 5 --lightness 10
  vozezuva submit slurm -o /farm/test/n.####.png --frames 0-39 --chunks 8 --params look.json --dry-run

Writes beside the outputs the project file every task renders with
(NAME.project.json), the batch script (NAME.sbatch) and a logs/ folder, submits
the script with sbatch and prints the job id and the verify command to run when
the job is done. Task K of the array 1-N runs
  vozezuva render ... --chunk K/N --skip-existing --threads $SLURM_CPUS_PER_TASK
--dry-run prints the script and writes nothing.
)";

}  // namespace

SubmitCommand::SubmitCommand(CLI::App &parent)
    : Command(parent.add_subcommand("submit", "Render a frame range on a farm: one Slurm array "
                                           "task per chunk of frames")) {
    app_->footer(kSubmitExamples);
    addText(*app_, text_, "manager", "manager", "The farm manager: slurm")
        .option->required();
    addText(*app_, text_, "input", "input",
            "Input image or frame pattern; the built-in image when left out");
    addText(*app_, text_, "-o,--output", "output", "Output frame pattern (out.####.png)");
    addText(*app_, text_, "--frames", "frames", "The frames A-B to render");
    addLookOptions(*app_, text_);
    addText(*app_, text_, "--chunks", "chunks", "N: the number of tasks the range is cut into");
    addText(*app_, text_, "--partition", "partition", "The Slurm partition to run in");
    addText(*app_, text_, "--time", "time", "Each task's time limit (HH:MM:SS, DAYS-HH:MM:SS)");
    addText(*app_, text_, "--cpus-per-task", "cpus-per-task",
            "CPUs for each task, and its render threads (default 1)");
    app_->add_flag("--dry-run", dryRun_, "Print the batch script; submit and write nothing");
}

int SubmitCommand::run() {
    // The option is declared as required, so CLI11 refuses a command line without it and the
    // dereference here has a value.
    const std::string manager = *givenText(text_, "manager");
    if (manager != "slurm") {
        // This check runs before the name is put into the error message, so that text it rejects
        // is not echoed there.
        requirePrintable("farm manager", manager);
        throw UsageError("farm manager " + manager + ": allowed slurm (any other manager can run "
                         "the render --chunk command of each task; see docs/farm.md)");
    }
    FarmOptions farm;
    farm.chunks = givenText(text_, "chunks");
    farm.partition = givenText(text_, "partition");
    farm.timeLimit = givenText(text_, "time");
    farm.cpusPerTask = givenText(text_, "cpus-per-task");
    // The render options are read with the same function as in the render command. Keys not
    // declared here, such as "threads" and "chunk", come back empty.
    const Submission submission = planSubmission(readRenderOptions(text_), farm);
    const std::string script = sbatchScript(submission.job);
    // The dry run leaves only after planning, so it reports the same planning errors as a real
    // submission, and before the first folder or file is made.
    if (dryRun_) {
        std::cout << script;
        return kExitSuccess;
    }

    std::error_code error;
    // An existing folder is not an error for create_directories, so submitting again to the same
    // place works. The error code form is used so that a failure can be reported with the folder's
    // name.
    std::filesystem::create_directories(submission.logFolder, error);
    if (error) {
        throw RuntimeFailure("cannot make the log folder " + submission.logFolder + ": " +
                             error.message());
    }
    // Both files must be complete before sbatch is called: it is given the script by path, and a
    // task may start as soon as the job is accepted. If either write throws, nothing is submitted.
    writeTextAtomically(submission.projectPath, submission.projectText);
    writeTextAtomically(submission.scriptPath, script);
    const std::string job = runSbatch(submission.scriptPath);

    const std::string frames = std::to_string(submission.range.first) + "-" +
                               std::to_string(submission.range.last);
    // The verify command repeats the planned range and the output pattern. The pattern is quoted
    // for the shell, so the line can be pasted even when a folder name contains a space.
    std::cout << "Submitted job " << job << ": " << submission.job.chunks << " tasks, frames "
              << frames << " of " << submission.output << "\n"
              << "Script " << submission.scriptPath << ", parameters " << submission.projectPath
              << ", logs in " << submission.logFolder << "/\n"
              << "When the job is done, check the delivery with:\n"
              << "  vozezuva verify " << shellQuote(submission.output) << " --frames " << frames
              << "\n";
    return kExitSuccess;
}

}  // namespace vozezuva::cli
