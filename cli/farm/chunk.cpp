/*
 * Splits a frame range by arithmetic alone and parses the options that choose the split. Both
 * parsers hold the number of chunks between 1 and the number of frames, which is what chunkFrames
 * relies on: it checks nothing itself, and a count of 0 would divide by zero.
 */
#include "cli/farm/chunk.h"

#include <algorithm>
#include <string>

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace {

std::string rangeText(const FrameRange &range) {
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

}  // namespace

FrameRange chunkFrames(const FrameRange &range, const Chunk &chunk) {
    const int64_t frames = range.count();
    const int64_t base = frames / chunk.count;
    const int64_t extra = frames % chunk.count;
    const int64_t before = chunk.index - 1;  // whole chunks before this one
    // Each earlier chunk took base frames, and the first extra of them one more. For frames 0-9 in
    // 4 chunks, chunk 3 has before = 2, so it starts at 2 * 2 + min(2, 2) = 6 and holds 2 frames.
    const int64_t first = range.first + before * base + std::min(before, extra);
    const int64_t size = base + (before < extra ? 1 : 0);
    return {static_cast<int32_t>(first), static_cast<int32_t>(first + size - 1)};
}

int32_t parseChunkCount(std::string_view option, std::string_view text, const FrameRange &range) {
    const auto count = parseInteger(text);
    if (!count || *count < 1 || *count > range.count()) {
        throw UsageError(std::string(option) + " " + std::string(text) + ": allowed a number of " +
                         "chunks from 1 to " + std::to_string(range.count()) + " (the frames of " +
                         rangeText(range) + ")");
    }
    return static_cast<int32_t>(*count);
}

Chunk parseChunk(std::string_view option, std::string_view text, const FrameRange &range) {
    const std::string given = std::string(option) + " " + std::string(text);
    const std::size_t slash = text.find('/');
    const auto index = parseInteger(text.substr(0, slash));
    // Without a slash, substr above took the whole text. This test must come before slash + 1 is
    // used, since npos + 1 is 0 and would read the text again from its start.
    if (slash == std::string_view::npos || !index) {
        throw UsageError(given + ": not a chunk; allowed K/N, chunk K of N counting from 1 "
                                 "(--chunk 2/8)");
    }
    const auto count = parseInteger(text.substr(slash + 1));
    if (!count || *count < 1 || *count > range.count()) {
        throw UsageError(given + ": N is " + std::string(text.substr(slash + 1)) +
                         "; allowed N from 1 to " + std::to_string(range.count()) +
                         " (the frames of " + rangeText(range) + ")");
    }
    // N is checked first because it is the upper limit for K.
    if (*index < 1 || *index > *count) {
        throw UsageError(given + ": K is " + std::to_string(*index) + "; allowed K from 1 to " +
                         std::to_string(*count));
    }
    return {static_cast<int32_t>(*index), static_cast<int32_t>(*count)};
}

}  // namespace vozezuva::cli
