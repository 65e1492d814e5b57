// Frame-number patterns: which names hold one, the names they write, and which
// files in a folder they find.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/options/frame_pattern.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

TEST(FramePattern, WritesPaddedFrameNumbers) {
    struct Case {
        const char *pattern;
        int32_t frame;
        const char *path;
    };
    for (const Case &c : {Case{"plate.####.png", 12, "plate.0012.png"},
                          Case{"plate.%04d.png", 12, "plate.0012.png"},
                          Case{"shots/a.#.tif", 7, "shots/a.7.tif"},
                          Case{"plate.%d.png", 12, "plate.12.png"},
                          Case{"plate.##.png", 12345, "plate.12345.png"},
                          Case{"v2/plate_%03d.exr", 0, "v2/plate_000.exr"},
                          Case{"100%_#.png", 3, "100%_3.png"}}) {
        const auto pattern = FramePattern::find(c.pattern);
        ASSERT_TRUE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(pattern->pathFor(c.frame), c.path) << c.pattern;
    }
}

TEST(FramePattern, PlainNamesHaveNone) {
    // A '#' or '%d' in a folder name is not a frame number; "%4d" pads with
    // spaces, which frame files never do.
    for (const char *name : {"plate.png", "take#2/plate.png", "%04d/plate.png", "plate.%4d.png",
                             "plate.%s.png", "50%.png"}) {
        EXPECT_FALSE(FramePattern::find(name).has_value()) << name;
    }
}

TEST(FramePattern, FindsExactlyTheFramesItWouldWrite) {
    test::ScratchFolder folder;
    for (const char *name : {"plate.0001.png", "plate.0002.png", "plate.0010.png", "plate.12.png",
                             "plate.00003.png", "plate.abcd.png", "plate.0004.tif", "other.0005.png"}) {
        std::ofstream(folder.file(name)) << "x";
    }
    const auto pattern = FramePattern::find(folder.file("plate.####.png"));
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->existingFrames(), (std::vector<int32_t>{1, 2, 10}));
}

}  // namespace
}  // namespace vozezuva::cli
