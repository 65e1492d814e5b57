// Frames: keyframed sliders, the speed integral over keyframes, sequences in
// and out, and multi-frame rendering on several threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/render_fixture.h"

namespace vozezuva::cli::test {
namespace {

using Args = std::vector<std::string>;
using RenderFrames = RenderFixture;

class KeyframedStrength : public RenderFixture, public ::testing::WithParamInterface<const char *> {};

TEST_P(KeyframedStrength, IsLinearBetweenKeysAndHeldOutside) {
    const std::string variant = GetParam();
    const auto render = [&](const char *hue, const char *frame) {
        return RenderFixture::render({"--variant", variant, "--hue", hue, "--frame", frame},
                                     variant + "-" + std::to_string(std::hash<std::string>()(hue)) +
                                         "-" + frame + ".png");
    };
    const char *keys = "4:0,12:50";
    std::string why;
    EXPECT_TRUE(sameImage(render(keys, "0"), input, &why)) << "held before the first key: " << why;
    EXPECT_TRUE(sameImage(render(keys, "8"), render("25", "8"), &why)) << "halfway: " << why;
    EXPECT_TRUE(sameImage(render(keys, "12"), render("50", "12"), &why)) << "on the key: " << why;
    EXPECT_TRUE(sameImage(render(keys, "30"), render("50", "30"), &why)) << "held after: " << why;
}

INSTANTIATE_TEST_SUITE_P(Variants, KeyframedStrength, ::testing::Values("float", "fixed"));

TEST_F(RenderFrames, KeyframedSpeedIsIntegratedFrameByFrame) {
    // Speed 48 during frame 0 and 0 from frame 1 on: at frame 3 the phase is
    // 48 x 1/24 = 2, as after two frames at a constant 24. A plug-in that
    // used the speed of the current frame only would see 0.
    const Args strengths = {"--lightness", "40"};
    const auto at = [&](Args args, const std::string &name) {
        args.insert(args.begin(), strengths.begin(), strengths.end());
        return render(args, name);
    };
    const standin::Image reference = at({"--speed", "24", "--frame", "2"}, "constant.png");
    std::string why;
    EXPECT_TRUE(sameImage(at({"--speed", "0:48,1:0", "--frame", "3"}, "keyed.png"), reference, &why))
        << why;
    // Keys are at FRAME x step: at 48/2 the same frames give the same phase.
    EXPECT_TRUE(sameImage(at({"--speed", "0:48,1:0", "--frame", "3", "--fps", "48/2"}, "stepped.png"),
                          reference, &why))
        << why;
    EXPECT_FALSE(sameImage(at({"--speed", "0:0,1:48", "--frame", "3"}, "late.png"), reference));
}

TEST_F(RenderFrames, SequenceFramesRenderFromTheirOwnFiles) {
    for (int frame = 1; frame <= 3; ++frame) {
        writeTestImage(folder.file("plate." + std::to_string(1000 + frame) + ".png"),
                       testImage(kWidth, kHeight, static_cast<uint32_t>(frame)));
    }
    // Named plate.1001.png ... so "plate.####.png" finds frames 1001 to 1003.
    CliResult copy = runCli({"render", "plate.####.png", "-o", "copy.%04d.png"}, folder.path());
    ASSERT_EQ(copy.status, 0) << copy.err;
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string n = std::to_string(1000 + frame);
        EXPECT_TRUE(sameImage(readBack(folder.file("copy." + n + ".png")),
                              testImage(kWidth, kHeight, static_cast<uint32_t>(frame))))
            << "frame " << n;
    }
    // Each frame with noise is the still of that frame rendered at that time.
    CliResult noisy = runCli({"render", "plate.####.png", "-o", "noisy.####.png", "--frames",
                              "1002-1003", "--lightness", "30"},
                             folder.path());
    ASSERT_EQ(noisy.status, 0) << noisy.err;
    const standin::Image still =
        render({"--lightness", "30", "--frame", "1003"}, "still.png", "plate.1003.png");
    std::string why;
    EXPECT_TRUE(sameImage(readBack(folder.file("noisy.1003.png")), still, &why)) << why;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{
                                  "copy.1001.png", "copy.1002.png", "copy.1003.png", "in.png",
                                  "noisy.1002.png", "noisy.1003.png", "plate.1001.png",
                                  "plate.1002.png", "plate.1003.png", "still.png"}));
}

TEST_F(RenderFrames, StillWithARangeAnimates) {
    const CliResult result = runCli(
        {"render", "in.png", "-o", "anim.####.png", "--frames", "0-3", "--hue", "20"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<standin::Image> frames;
    for (int frame = 0; frame <= 3; ++frame) {
        frames.push_back(readBack(folder.file("anim.000" + std::to_string(frame) + ".png")));
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_FALSE(sameImage(frames[i - 1], frames[i])) << "frames " << i - 1 << " and " << i;
    }
}

TEST_F(RenderFrames, FourThreadsWriteTheBytesOfOne) {
    // Every kind, so the grain's host smoothing and the smooth-noise lattice
    // run concurrently too; an animated speed so every frame integrates keys.
    for (const char *noise : {"uniform", "squared", "grain", "5"}) {
        const std::string n = noise;
        for (const char *threads : {"1", "4"}) {
            const CliResult result =
                runCli({"render", "in.png", "-o", n + "-t" + threads + ".##.png", "--frames", "0-11",
                        "--noise", noise, "--hue", "0:0,11:30", "--lightness", "25", "--speed",
                        "0:10,6:60", "--threads", threads},
                       folder.path());
            ASSERT_EQ(result.status, 0) << result.err;
        }
        for (int frame = 0; frame <= 11; ++frame) {
            const std::string number = (frame < 10 ? "0" : "") + std::to_string(frame);
            std::string why;
            EXPECT_TRUE(sameImage(readBack(folder.file(n + "-t1." + number + ".png")),
                                  readBack(folder.file(n + "-t4." + number + ".png")), &why))
                << noise << " frame " << frame << ": " << why;
        }
    }
}

// Fewer frames than threads: each frame is split into bands, one render
// command each. A still and a short sequence, every kind, more threads than rows,
// a Grain size whose smoothing (12 rows at full resolution) spans several bands
// and a downsampled render.
TEST_F(RenderFrames, FramesInBandsWriteTheBytesOfOneThread) {
    struct Shape {
        const char *name;
        Args args;
        const char *threads;
        std::vector<std::string> outputs;
        std::vector<const char *> kinds;
    };
    // Every kind once; Grain (host smoothing) and one smooth kind (layer centre)
    // in every shape.
    const std::vector<const char *> someKinds = {"grain", "5"};
    const Shape shapes[] = {
        {"still", {"--frame", "3"}, "5", {""}, {"uniform", "squared", "grain", "4", "5", "6", "7"}},
        {"rows", {"--frame", "3", "--origin", "7,-3"}, "40", {""}, someKinds},
        {"seq", {"--frames", "0-2", "--speed", "0:10,2:60"}, "7", {".0", ".1", ".2"}, someKinds},
        {"half", {"--frame", "1", "--downsample", "2"}, "4", {""}, someKinds},
    };
    for (const Shape &shape : shapes) {
        for (const char *noise : shape.kinds) {
            const std::string base = std::string(noise) + "-" + shape.name;
            const bool sequence = shape.outputs.size() > 1;
            for (const char *threads : {"1", shape.threads}) {
                Args args = {"render", "in.png", "-o",
                             base + "-t" + threads + (sequence ? ".#.png" : ".png"), "--noise",
                             noise, "--hue", "30", "--lightness", "25", "--saturation", "40",
                             "--grain-size", "4", "--threads", threads};
                args.insert(args.end(), shape.args.begin(), shape.args.end());
                const CliResult result = runCli(args, folder.path());
                ASSERT_EQ(result.status, 0) << result.err;
            }
            for (const std::string &suffix : shape.outputs) {
                std::string why;
                EXPECT_TRUE(sameImage(readBack(folder.file(base + "-t1" + suffix + ".png")),
                                      readBack(folder.file(base + "-t" + shape.threads + suffix +
                                                           ".png")),
                                      &why))
                    << base << suffix << ": " << why;
            }
        }
    }
}

}  // namespace
}  // namespace vozezuva::cli::test
