// Checking a delivered sequence against the manifests its render tasks wrote:
// every frame of the range must exist, decode as an image, be listed by a
// manifest beside it, and have the SHA-256 that manifest lists. A frame that
// fails is reported by its number and file with the first check it failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/options/frame_pattern.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

struct FrameProblem {
    int32_t frame = 0;
    std::string path;
    std::string what;  // "missing", "does not decode: ...", ...
};

struct VerifyReport {
    int64_t frames = 0;                         // in the range
    std::vector<std::string> manifestProblems;  // manifests that cannot be read
    std::vector<FrameProblem> problems;         // in frame order
    bool passed() const { return manifestProblems.empty() && problems.empty(); }
};

VerifyReport verifySequence(const FramePattern &pattern, const FrameRange &range);

}  // namespace vozezuva::cli
