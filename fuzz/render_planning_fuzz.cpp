// Render planning: the frames --frame or --frames ask for, their host times at
// a frame rate, the render request of the first and the last frame for the
// geometry options, and the files a frame-number pattern names for them.
//
// Input: lines of option values as typed, in this order: --frame, --frames,
// --fps, --downsample, --origin, --layer and an output name (an empty or a
// missing line is an option not given).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/jobs/render_job.h"
#include "cli/jobs/requested_frames.h"
#include "cli/options/frame_pattern.h"
#include "cli/options/value_syntax.h"
#include "fuzz/fuzz_check.h"

namespace vozezuva::fuzz {
namespace {

using cli::UsageError;

// The bounds render planning puts on the geometry options.
constexpr int64_t kMaxImageSide = 1 << 20;
constexpr int64_t kMaxDownsample = 64;

std::vector<std::optional<std::string>> optionLines(const uint8_t *data, std::size_t size) {
    std::vector<std::optional<std::string>> lines;
    std::string line;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            lines.push_back(line.empty() ? std::nullopt : std::optional<std::string>(line));
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    lines.resize(7);
    return lines;
}

void checkRequest(const cli::RenderSetup &setup, int32_t frame) {
    const standin::RenderRequest request = cli::requestFor(setup, frame, 7, 5);
    fuzzCheck(static_cast<int64_t>(request.currentTime) == static_cast<int64_t>(frame) * setup.rate.step,
              "currentTime is not frame x step");
    fuzzCheck(request.timeStep == setup.rate.step && request.timeScale == setup.rate.timeScale,
              "time base changed");
    fuzzCheck(request.layerWidth > 0 && request.layerHeight > 0, "empty layer");
    fuzzCheck(request.downsampleX.num == 1 &&
                  request.downsampleX.den == static_cast<uint32_t>(setup.downsample),
              "downsample ratio");
    // The origin in reduced pixels, rounded down.
    const int64_t n = setup.downsample;
    const int64_t x = request.originX;
    fuzzCheck(x * n <= setup.originX && setup.originX < (x + 1) * n, "origin not rounded down");
}

void checkPattern(const std::string &output, int32_t first, int32_t last) {
    const std::optional<cli::FramePattern> pattern = cli::FramePattern::find(output);
    if (!pattern) return;
    fuzzCheck(pattern->text() == output, "pattern text differs from the name");
    const std::string a = pattern->pathFor(first);
    const std::string b = pattern->pathFor(last);
    fuzzCheck((a == b) == (first == last), "two frames share one file name");
    const std::size_t slash = output.rfind('/');
    if (slash != std::string::npos) {
        fuzzCheck(a.compare(0, slash + 1, output, 0, slash + 1) == 0, "frame file left its folder");
    }
}

}  // namespace
}  // namespace vozezuva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace vozezuva;
    using namespace vozezuva::fuzz;
    const auto lines = optionLines(data, size);
    try {
        cli::RenderSetup setup;
        if (lines[2]) setup.rate = cli::parseFrameRate("--fps", *lines[2]);
        if (lines[3]) setup.downsample = cli::parseBoundedInt("--downsample", *lines[3], 1, kMaxDownsample);
        if (lines[4]) {
            const cli::IntPair origin =
                cli::parseIntPair("--origin", *lines[4], -kMaxImageSide, kMaxImageSide);
            setup.originX = origin.first;
            setup.originY = origin.second;
        }
        if (lines[5]) {
            const cli::IntPair layer = cli::parseIntPair("--layer", *lines[5], 1, kMaxImageSide);
            setup.layerWidth = layer.first;
            setup.layerHeight = layer.second;
        }
        const std::optional<cli::FrameRange> range = cli::requestedFrames(lines[0], lines[1]);
        const cli::FrameRange frames = range.value_or(cli::FrameRange{0, 0});
        cli::checkFrameCount(frames, lines[1]);
        fuzzCheck(frames.count() >= 1 && frames.count() <= cli::kMaxFrames, "frame count");
        cli::checkFrameTimes(frames.last, setup.rate);
        checkRequest(setup, frames.first);
        checkRequest(setup, frames.last);
        if (lines[6]) checkPattern(*lines[6], frames.first, frames.last);
    } catch (const UsageError &error) {
        fuzzCheck(std::string(error.what()).find('\n') == std::string::npos, "message of two lines");
    }
    return 0;
}
