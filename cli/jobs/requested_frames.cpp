/*
 * Turns the typed frame options into one inclusive range and refuses a range that is too long or
 * ends beyond the host's clock. The two checks work on an already parsed range, so requestedFrames
 * comes first, and a caller may narrow the range in between. Nothing is kept between calls; a
 * refusal leaves as a UsageError.
 */
#include "cli/jobs/requested_frames.h"

#include <limits>

#include "cli/cli_error.h"
#include "cli/options/printable_text.h"

namespace vozezuva::cli {

std::optional<FrameRange> requestedFrames(const std::optional<std::string> &frame,
                                          const std::optional<std::string> &frames) {
    // Tested before either text is parsed, so the conflict is reported even when one of the values
    // is malformed too.
    if (frame && frames) {
        throw UsageError(printableText("--frame " + *frame + ": given with --frames " + *frames +
                                       "; allowed one of the two"));
    }
    if (frame) {
        const int32_t only = parseFrameNumber("--frame", *frame);
        return FrameRange{only, only};
    }
    if (!frames) return std::nullopt;
    return parseFrameRange("--frames", *frames);
}

void checkFrameCount(const FrameRange &range, const std::optional<std::string> &frames) {
    if (range.count() <= kMaxFrames) return;
    // A range that did not come from --frames is named by its first and last frame, so the message
    // still says what was counted.
    const std::string given = frames ? "--frames " + *frames
                                     : "frames " + std::to_string(range.first) + "-" +
                                           std::to_string(range.last);
    throw UsageError(printableText(given + ": " + std::to_string(range.count()) +
                                   " frames; allowed at most " + std::to_string(kMaxFrames) +
                                   " in one render"));
}

void checkFrameTimes(int32_t last, const FrameRate &rate) {
    // The cast makes the product 64-bit, since a 32-bit one could overflow before the comparison.
    // At a step of 1000, frame 2147483 passes and 2147484 is refused; the integer division in the
    // message gives that same last frame.
    if (static_cast<int64_t>(last) * rate.step > std::numeric_limits<int32_t>::max()) {
        throw UsageError("frame " + std::to_string(last) + ": at a frame step of " +
                         std::to_string(rate.step) +
                         " it is beyond the host's 32-bit time; allowed frames up to " +
                         std::to_string(std::numeric_limits<int32_t>::max() / rate.step));
    }
}

}  // namespace vozezuva::cli
