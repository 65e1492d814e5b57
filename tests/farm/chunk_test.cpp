// Chunks of a frame range: which frames chunk K of N holds, that the chunks of
// any split cover the range once, and the refusals of bad K/N values.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "cli/cli_error.h"
#include "cli/farm/chunk.h"

namespace vozezuva::cli {
namespace {

// Checks how a frame range is divided among numbered chunks and how the K/N and N texts of the
// command line are read. Hand-worked cases fix the exact frames of single chunks, and a sweep over
// several ranges and chunk counts checks the properties that every split must have. The parsing
// tests pass the frame range along with the text, because the number of frames sets the largest N
// allowed. Refusals arrive as UsageError, and their messages are matched by fragments.
constexpr int32_t kLastFrame = std::numeric_limits<int32_t>::max();

TEST(Chunk, HoldsItsShareOfTheRange) {
    struct Case {
        FrameRange range;
        Chunk chunk;
        FrameRange frames;
    };
    // Expected by hand: the first (count mod N) chunks take one frame more.
    for (const Case &c : {
             // Ten frames in four chunks leave 10 mod 4 = 2 over, so the sizes are 3, 3, 2, 2 and
             // the chunks start at 0, 3, 6 and 8. The last two cases sit at the top of int32_t:
             // the range from 0 to kLastFrame holds 2147483648 frames, one more than int32_t can
             // count, and its second half starts at 1073741824.
             Case{{0, 9}, {1, 4}, {0, 2}},
             Case{{0, 9}, {2, 4}, {3, 5}},
             Case{{0, 9}, {3, 4}, {6, 7}},
             Case{{0, 9}, {4, 4}, {8, 9}},
             Case{{0, 39}, {1, 8}, {0, 4}},
             Case{{0, 39}, {8, 8}, {35, 39}},
             Case{{1001, 1100}, {3, 3}, {1068, 1100}},
             Case{{7, 7}, {1, 1}, {7, 7}},
             Case{{0, 9}, {10, 10}, {9, 9}},
             Case{{0, 9}, {1, 1}, {0, 9}},
             Case{{kLastFrame - 9, kLastFrame}, {4, 4}, {kLastFrame - 1, kLastFrame}},
             Case{{0, kLastFrame}, {2, 2}, {1073741824, kLastFrame}},
         }) {
        const FrameRange frames = chunkFrames(c.range, c.chunk);
        EXPECT_EQ(frames.first, c.frames.first)
            << c.range.first << "-" << c.range.last << " chunk " << c.chunk.index << "/" << c.chunk.count;
        EXPECT_EQ(frames.last, c.frames.last)
            << c.range.first << "-" << c.range.last << " chunk " << c.chunk.index << "/" << c.chunk.count;
    }
}

TEST(Chunk, SplitsCoverTheRangeOnceInOrderWithinOneFrameOfEachOther) {
    for (const FrameRange range : {FrameRange{0, 0}, FrameRange{0, 9}, FrameRange{5, 44},
                                   FrameRange{100, 336}}) {
        // A chunk may not be empty, so the count stops at the number of frames: the one-frame
        // range is tried with one chunk only.
        for (int32_t count = 1; count <= std::min<int64_t>(range.count(), 17); ++count) {
            // Kept in 64 bits, so that stepping past a chunk's last frame cannot overflow.
            int64_t next = range.first;
            // The extremes start at the opposite ends, so the first chunk sets both.
            int64_t smallest = range.count();
            int64_t largest = 0;
            for (int32_t index = 1; index <= count; ++index) {
                const FrameRange frames = chunkFrames(range, {index, count});
                // Starting exactly where the previous chunk ended rules out gaps and overlaps at
                // once.
                ASSERT_EQ(frames.first, next) << "chunk " << index << "/" << count;
                ASSERT_LE(frames.first, frames.last) << "chunk " << index << "/" << count;
                smallest = std::min(smallest, frames.count());
                largest = std::max(largest, frames.count());
                next = static_cast<int64_t>(frames.last) + 1;
            }
            // The last chunk has to end on the last frame of the range, which completes the cover.
            EXPECT_EQ(next, static_cast<int64_t>(range.last) + 1) << count << " chunks";
            // For 100 to 336 in 17 chunks, 237 = 17 * 13 + 16, so sixteen chunks hold 14 frames
            // and one holds 13.
            EXPECT_LE(largest - smallest, 1) << count << " chunks";
        }
    }
}

TEST(Chunk, ReadsKOfN) {
    const Chunk chunk = parseChunk("--chunk", "3/8", {0, 39});
    EXPECT_EQ(chunk.index, 3);
    EXPECT_EQ(chunk.count, 8);
    // Forty is the highest count accepted here, one frame to a chunk.
    EXPECT_EQ(parseChunkCount("--chunks", "40", {0, 39}), 40);
}

TEST(Chunk, RefusesNamingTheValueAndTheRange) {
    struct Case {
        const char *text;
        std::vector<std::string> mentions;
    };
    const FrameRange range{0, 9};
    for (const Case &c : {
             // N is limited by the ten frames of the range and K by N. A text without both a K and
             // a slash is refused for its form, while "1/" gets as far as an empty N. A number too
             // large for int32_t is still quoted as typed.
             Case{"2/0", {"--chunk 2/0", "N is 0", "1 to 10", "0-9"}},
             Case{"2/11", {"N is 11", "1 to 10"}},
             Case{"5/4", {"K is 5", "K from 1 to 4"}},
             Case{"0/4", {"K is 0", "K from 1 to 4"}},
             Case{"-1/4", {"K is -1"}},
             Case{"x", {"--chunk x", "K/N"}},
             Case{"3", {"K/N"}},
             Case{"/4", {"K/N"}},
             Case{"1/", {"N is ", "1 to 10"}},
             Case{"1/4x", {"N is 4x"}},
             Case{"99999999999/4", {"K is 99999999999", "K from 1 to 4"}},
         }) {
        try {
            parseChunk("--chunk", c.text, range);
            // Reached only when nothing was thrown; without it, an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const UsageError &error) {
            for (const std::string &mention : c.mentions) {
                EXPECT_NE(std::string(error.what()).find(mention), std::string::npos)
                    << "no \"" << mention << "\" in: " << error.what();
            }
        }
    }
    for (const char *count : {"0", "11", "-2", "many"}) {
        try {
            parseChunkCount("--chunks", count, range);
            ADD_FAILURE() << count << " was accepted";
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(std::string("--chunks ") + count), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("1 to 10"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace vozezuva::cli
