// Cutting a frame range into contiguous chunks, one per farm task. Chunk K of N
// (K counting from 1) is the K-th of N runs of consecutive frames that together
// cover the range once; when the frames do not divide evenly, the first
// (count mod N) chunks take one frame more, so no two chunks differ by more than
// one frame. Every task computes its own chunk from the same range and N, so the
// tasks need nothing from one another.
//
//   --frames 0-9, N = 4:  chunk 1 = 0-2, 2 = 3-5, 3 = 6-7, 4 = 8-9
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

struct Chunk {
    int32_t index = 1;  // K, from 1 to count
    int32_t count = 1;  // N
};

// The frames of chunk K of N. Requires 1 <= K <= N <= range.count().
FrameRange chunkFrames(const FrameRange &range, const Chunk &chunk);

// The number of chunks N for `range`: an integer from 1 to the number of frames
// (an empty chunk would be a task with nothing to do). Throws UsageError naming
// the option, the value and the range allowed.
int32_t parseChunkCount(std::string_view option, std::string_view text, const FrameRange &range);

// "K/N", each checked as above. Throws UsageError.
Chunk parseChunk(std::string_view option, std::string_view text, const FrameRange &range);

}  // namespace vozezuva::cli
