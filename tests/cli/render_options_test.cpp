// Every render option reaches the plug-in, judged by its effect on the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/io/downsample.h"
#include "tests/cli/render_fixture.h"

namespace vozezuva::cli::test {
namespace {

using Args = std::vector<std::string>;
using RenderOption = RenderFixture;

TEST_F(RenderOption, ZeroStrengthsWriteTheInputBackForEveryVariantAndType) {
    // Soft alpha, unassociated: any premultiplication on the way in or out
    // would change the colour bytes of the semi-transparent pixels.
    for (const char *variant : {"float", "fixed"}) {
        for (int type = 1; type <= 7; ++type) {
            const std::string name = std::string("zero-") + variant + std::to_string(type) + ".png";
            std::string why;
            EXPECT_TRUE(sameImage(render({"--variant", variant, "--noise", std::to_string(type),
                                          "--frame", "7"}, name),
                                  input, &why))
                << variant << " type " << type << ": " << why;
        }
    }
}

TEST_F(RenderOption, EachStrengthChangesTheImageAndKeepsAlpha) {
    std::vector<standin::Image> outputs;
    for (const char *option : {"--hue", "--lightness", "--saturation"}) {
        outputs.push_back(render({option, "40"}, std::string(option + 2) + ".png"));
        EXPECT_GT(differingPixels(outputs.back(), input), kWidth * kHeight / 2) << option;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(outputs.back().pixel(x, y)[0], input.pixel(x, y)[0]) << option;
            }
        }
    }
    EXPECT_FALSE(sameImage(outputs[0], outputs[1]));
    EXPECT_FALSE(sameImage(outputs[1], outputs[2]));
    EXPECT_FALSE(sameImage(outputs[0], outputs[2]));
}

TEST_F(RenderOption, VariantsAgreeWhereFixedPointIsExact) {
    // 50 % and 25 % are exact in 16.16, so both variants give the plug-in the
    // same strengths; an option read in the wrong unit would not.
    const Args strengths = {"--hue", "50", "--lightness", "25", "--saturation", "12.5"};
    Args fixed = strengths, floating = strengths;
    fixed.insert(fixed.end(), {"--variant", "fixed"});
    floating.insert(floating.end(), {"--variant", "float"});
    std::string why;
    EXPECT_TRUE(sameImage(render(fixed, "fixed.png"), render(floating, "float.png"), &why)) << why;
}

TEST_F(RenderOption, NoiseNamesAndNumbersSelectTheKinds) {
    const Args strengths = {"--lightness", "30", "--saturation", "30"};
    std::vector<standin::Image> kinds;
    for (int type = 1; type <= 7; ++type) {
        Args args = strengths;
        args.insert(args.end(), {"--noise", std::to_string(type)});
        kinds.push_back(render(args, "type" + std::to_string(type) + ".png"));
    }
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            EXPECT_FALSE(sameImage(kinds[a], kinds[b])) << "types " << a + 1 << " and " << b + 1;
        }
    }
    const char *names[] = {"uniform", "Squared", "GRAIN"};
    for (int i = 0; i < 3; ++i) {
        Args args = strengths;
        args.insert(args.end(), {"--noise", names[i]});
        EXPECT_TRUE(sameImage(render(args, std::string(names[i]) + ".png"), kinds[i])) << names[i];
    }
}

TEST_F(RenderOption, GrainSizeMattersForGrainOnly) {
    const auto withSize = [&](const char *noise, const char *size) {
        return render({"--noise", noise, "--lightness", "40", "--grain-size", size},
                      std::string(noise) + size + ".png");
    };
    EXPECT_FALSE(sameImage(withSize("grain", "0.5"), withSize("grain", "3")));
    EXPECT_TRUE(sameImage(withSize("uniform", "0.5"), withSize("uniform", "3")));
}

TEST_F(RenderOption, SpeedSetsHowFastTheNoiseMoves) {
    const auto at = [&](const char *speed, const char *frame) {
        return render({"--lightness", "40", "--speed", speed, "--frame", frame},
                      std::string("speed") + speed + "-" + frame + ".png");
    };
    // At time 0 the phase is 0 whatever the speed; later it is not.
    EXPECT_TRUE(sameImage(at("24", "0"), at("96", "0")));
    EXPECT_FALSE(sameImage(at("24", "3"), at("96", "3")));
    // At speed 0 the noise stands still; at 24 it moves from frame to frame.
    EXPECT_TRUE(sameImage(at("0", "0"), at("0", "5")));
    EXPECT_FALSE(sameImage(at("24", "1"), at("24", "2")));
}

TEST_F(RenderOption, FrameRateSetsTheHostTime) {
    // The phase is speed x time / timeScale: frame 1 at 24 fps, frame 2 at
    // 48 fps and frame 1 at 48/2 (a step of 2 units) are all one second / 24.
    const auto at = [&](const char *fps, const char *frame) {
        return render({"--lightness", "40", "--fps", fps, "--frame", frame},
                      std::string("fps") + std::to_string(std::hash<std::string>()(fps)) + "-" +
                          frame + ".png");
    };
    const standin::Image reference = at("24", "1");
    EXPECT_TRUE(sameImage(at("48", "2"), reference));
    EXPECT_TRUE(sameImage(at("48/2", "1"), reference));
    EXPECT_FALSE(sameImage(at("48", "1"), reference));
    EXPECT_FALSE(sameImage(at("24000/1001", "1"), reference));
}

TEST_F(RenderOption, DownsampleReducesTheInputAndTellsThePlugIn) {
    // With nothing to do, the output is the box-reduced input at 1/N size.
    const standin::Image reduced = render({"--downsample", "3"}, "reduced.png");
    std::string why;
    EXPECT_TRUE(sameImage(reduced, downsample(input, 3), &why)) << why;
    EXPECT_EQ(reduced.width, 8);
    EXPECT_EQ(reduced.height, 6);

    // The grain radius is the grain size at the current resolution: grain
    // size 2 at 1/2 renders like grain size 1 on the reduced image at full
    // resolution, and unlike grain size 2 there.
    const Args grain = {"--noise", "grain", "--lightness", "50", "--saturation", "50"};
    render({"--downsample", "2"}, "half.png");
    Args preview = grain, matched = grain, unmatched = grain;
    preview.insert(preview.end(), {"--downsample", "2", "--grain-size", "2"});
    matched.insert(matched.end(), {"--grain-size", "1"});
    unmatched.insert(unmatched.end(), {"--grain-size", "2"});
    const standin::Image previewOut = render(preview, "preview.png");
    EXPECT_TRUE(sameImage(previewOut, render(matched, "matched.png", "half.png"), &why)) << why;
    EXPECT_FALSE(sameImage(previewOut, render(unmatched, "unmatched.png", "half.png")));
}

TEST_F(RenderOption, OriginReachesThePlugInUnchanged) {
    // On an even colour only the noise varies, so the plug-in's rule shows
    // plainly: raising originX by 1 gives column x + 1 what column x had.
    standin::Image flat(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t colour[4] = {255, 120, 90, 60};
            std::copy(colour, colour + 4, flat.pixel(x, y));
        }
    }
    writeTestImage(folder.file("flat.png"), flat);
    const Args strengths = {"--hue", "30", "--lightness", "30"};
    Args shifted = strengths;
    shifted.insert(shifted.end(), {"--origin", "1,0"});
    const standin::Image base = render(strengths, "base.png", "flat.png");
    const standin::Image moved = render(shifted, "moved.png", "flat.png");
    std::string why;
    EXPECT_TRUE(sameImage(crop(moved, 1, 0, kWidth - 1, kHeight), crop(base, 0, 0, kWidth - 1, kHeight), &why))
        << why;
    EXPECT_FALSE(sameImage(moved, base));
}

TEST_F(RenderOption, NegativeOriginPlacesACropOnTheLayer) {
    // A crop whose first pixel is at (8, 4) of the layer, rendered with the
    // host's origin of that place, gets the noise of the full render there.
    const Args strengths = {"--hue", "30", "--lightness", "30"};
    const standin::Image full = render(strengths, "full.png");
    writeTestImage(folder.file("part.png"), crop(input, 8, 4, 10, 8));
    Args placed = strengths;
    placed.insert(placed.end(), {"--origin=-8,-4", "--layer", "24,16"});
    std::string why;
    EXPECT_TRUE(sameImage(render(placed, "placed.png", "part.png"), crop(full, 8, 4, 10, 8), &why))
        << why;
    EXPECT_FALSE(sameImage(render(strengths, "unplaced.png", "part.png"), crop(full, 8, 4, 10, 8)));
}

TEST_F(RenderOption, BuiltinImageNeedsNoInput) {
    const CliResult result =
        runCli({"render", "-o", "builtin.png", "--size", "64,36", "--hue", "10"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const standin::Image image = readBack(folder.file("builtin.png"));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 36);
}

}  // namespace
}  // namespace vozezuva::cli::test
