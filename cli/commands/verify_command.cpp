/*
 * Checks a rendered sequence and reports on it in text and in the exit status. The run method
 * turns the pattern and the range into typed values, refuses what it cannot check with a usage
 * error, and leaves the reading of frames and manifests to verifySequence. The report is then
 * printed problem by problem, followed by one summary line.
 */
#include "cli/commands/verify_command.h"

#include <iostream>

#include "cli/cli_error.h"
#include "cli/farm/verify.h"
#include "cli/options/frame_pattern.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {
namespace {

// As many as a render takes in one go; each frame is read in full.
constexpr int64_t kMaxFrames = 1000000;

}  // namespace

VerifyCommand::VerifyCommand(CLI::App &parent)
    : Command(parent.add_subcommand("verify",
                                 "Check that every frame of a rendered sequence exists, decodes "
                                 "and matches the manifest its render task wrote")) {
    app_->footer(R"(
Examples:
  vozezuva verify out/noisy.####.png --frames 1-240

Prints one line for each frame that is missing, does not decode, is listed in
no manifest or differs from its manifest's SHA-256, then a summary. Exit status
0 when every frame is good, 1 when any is not, 2 for a usage error.
)");
    addText(*app_, text_, "pattern", "pattern", "The sequence's frame pattern (out.####.png)")
        .option->required();
    addText(*app_, text_, "--frames", "frames", "The frames A-B the sequence must hold")
        .option->required();
}

int VerifyCommand::run() {
    // Both this option and --frames are required, so the parser has made sure that they have a
    // value before run is called.
    const std::string text = *givenText(text_, "pattern");
    const std::optional<FramePattern> pattern = FramePattern::find(text);
    if (!pattern) {
        throw UsageError(text + ": no frame number in the name; allowed a frame-number pattern "
                                "(out.####.png or out.%04d.png)");
    }
    const std::string framesText = *givenText(text_, "frames");
    const FrameRange range = parseFrameRange("--frames", framesText);
    // The limit itself is allowed: a range of 1000000 frames passes and one of 1000001 is refused
    // before any frame is read.
    if (range.count() > kMaxFrames) {
        throw UsageError("--frames " + framesText + ": " + std::to_string(range.count()) +
                         " frames; allowed at most " + std::to_string(kMaxFrames) + " at once");
    }

    const VerifyReport report = verifySequence(*pattern, range);
    for (const std::string &problem : report.manifestProblems) std::cout << problem << "\n";
    for (const FrameProblem &problem : report.problems) {
        std::cout << "frame " << problem.frame << ": " << problem.path << ": " << problem.what << "\n";
    }
    // The subtraction counts correctly only while the report holds at most one problem per frame:
    // 240 frames with 3 problems give "237 of 240 good". Manifest problems are not tied to a
    // frame, so they are left out here and counted separately below.
    const int64_t good = report.frames - static_cast<int64_t>(report.problems.size());
    std::cout << text << " frames " << range.first << "-" << range.last << ": " << good << " of "
              << report.frames << " good";
    if (!report.manifestProblems.empty()) {
        std::cout << ", " << report.manifestProblems.size() << " unreadable manifest"
                  << (report.manifestProblems.size() == 1 ? "" : "s");
    }
    std::cout << "\n";
    // Bad frames are a result and not an exception, so the full list and the summary are printed
    // before the status 1 is returned.
    return report.passed() ? kExitSuccess : kExitRuntimeFailure;
}

}  // namespace vozezuva::cli
