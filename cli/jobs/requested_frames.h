// The frames a render asks for with --frame N or --frames A-B, checked before
// anything is read: at most one of the two options, no more frames than one
// render takes (a farm chunk counts, not the whole range it is cut from), and
// every frame's host time (frame x frame step) inside the host's signed 32-bit
// time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

// More frames than anyone renders in one go; the frame list is made up front.
constexpr int64_t kMaxFrames = 1000000;

// The range the options give (as typed; empty when not given), or nothing when
// neither is given. Throws UsageError.
std::optional<FrameRange> requestedFrames(const std::optional<std::string> &frame,
                                          const std::optional<std::string> &frames);

// Throws UsageError when one render would take more than kMaxFrames frames;
// `frames` is --frames as typed, for the message.
void checkFrameCount(const FrameRange &range, const std::optional<std::string> &frames);

// Throws UsageError when frame `last` starts beyond the host's 32-bit time at
// `rate`'s frame step.
void checkFrameTimes(int32_t last, const FrameRate &rate);

}  // namespace vozezuva::cli
