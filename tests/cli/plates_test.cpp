// Plates as compositors have them, made here with OpenImageIO, rendered through
// the deep-plate pipeline with the real module and judged the way a user would
// with `oiiotool --stats` and `--diff`: the plate comes back bit for bit at
// strength 0, precision, alpha, channels, windows, parts and labels survive a
// real render, and what a format cannot hold is said on the way.
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cli/io/image_file.h"
#include "cli/io/image_header.h"
#include "cli/plates/colour/plate_color.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/plate_case.h"

namespace vozezuva::cli::test {
namespace {

using OIIO::TypeDesc;

// Renders a small plate from a table of formats and compares the output file with the input, both
// read back through OpenImageIO as float. The fixture writes the plate before a test body runs,
// and the body calls renderPlate before it opens the output. One test renders with no strengths
// and leaves the comparison to samePixels; the other renders with kLook and walks the pixels
// itself, since there the colour may move but alpha, extra channels and out-of-range values are
// bound by rules.
const Strengths kLook = {{"--hue", 5}, {"--lightness", 10}, {"--saturation", 20}};

// x and y are image coordinates, counted from the display origin and not from the first stored
// pixel; the 0 is the depth plane.
float at(const OIIO::ImageBuf &image, int x, int y, int c) {
    return image.getchannel(x, y, 0, c);
}

// Stops at the first difference and describes it in why, which must not be null and is left alone
// when the images match. The origin is not part of the shape check: both images are read at the
// coordinates of a, and the strength-0 test compares the windows separately.
bool samePixels(const OIIO::ImageBuf &a, const OIIO::ImageBuf &b, std::string *why) {
    const cli::ImageHeader &s = headerOf(a);
    if (s.nchannels != b.nchannels() || s.width != headerOf(b).width || s.height != headerOf(b).height) {
        *why = "different shapes";
        return false;
    }
    // A data window may start away from 0,0, so the loops run from its own corner.
    for (int y = s.y; y < s.y + s.height; ++y) {
        for (int x = s.x; x < s.x + s.width; ++x) {
            for (int c = 0; c < s.nchannels; ++c) {
                // Exact comparison with no tolerance, as bit depth loss is what the tests look
                // for. A NaN would count as a difference even against itself.
                if (at(a, x, y, c) != at(b, x, y, c)) {
                    *why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                           s.channelnames[c] + ": " + std::to_string(at(a, x, y, c)) + " vs " +
                           std::to_string(at(b, x, y, c));
                    return false;
                }
            }
        }
    }
    return true;
}

// Input and output share the extension, so a change of pixel type or channels comes from the
// pipeline and not from a change of format.
class PlateKinds : public ::testing::TestWithParam<PlateCase> {
protected:
    void SetUp() override {
        input = folder.file(std::string("in.") + GetParam().extension);
        output = folder.file(std::string("out.") + GetParam().extension);
        writePlate(input, GetParam());
    }
    ScratchFolder folder;
    std::string input;
    std::string output;
};

TEST_P(PlateKinds, StrengthZeroGivesThePlateBackBitForBit) {
    const PlateCase &kind = GetParam();
    const PlateRendered rendered = renderPlate(input, output, {});
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(rendered.warnings.empty()) << rendered.warnings.front();

    const cli::ImageHeader in = headerOf(input);
    const cli::ImageHeader out = headerOf(output);
    EXPECT_EQ(out.format, in.format) << "pixel type";
    // Puts the data window and the display window into one vector, so a single comparison covers
    // both and a failure prints all eight numbers.
    const auto windows = [](const cli::ImageHeader &desc) {
        return std::vector<int>{desc.x, desc.y, desc.width, desc.height,
                                desc.full_x, desc.full_y, desc.full_width, desc.full_height};
    };
    EXPECT_EQ(windows(out), windows(in)) << "data and display windows";
    EXPECT_EQ(partsOf(output), partsOf(input));
    const std::string label = in.get_string_attribute("oiio:ColorSpace");
    // A format that carries no label gives an empty string and there is nothing to compare;
    // otherwise only the letter case may differ.
    if (!label.empty()) {
        EXPECT_TRUE(OIIO::Strutil::iequals(out.get_string_attribute("oiio:ColorSpace"), label))
            << out.get_string_attribute("oiio:ColorSpace") << " for " << label;
    }

    const OIIO::ImageBuf before = readFloat(input);
    const OIIO::ImageBuf after = readFloat(output);
    std::string why;
    // Grey grows by two channels: grey alone goes from 1 to 3, grey with alpha from 2 to 4, which
    // moves alpha from channel 1 to channel 3.
    if (kind.grey) {
        // Grey comes out as R, G and B, each the grey exactly.
        ASSERT_EQ(after.nchannels(), before.nchannels() + 2);
        EXPECT_EQ(headerOf(after).channelnames[0], "R");
        for (int c = 0; c < 3; ++c) {
            const std::vector<int> order = {0};
            OIIO::ImageBuf grey = OIIO::ImageBufAlgo::channels(before, 1, order);
            OIIO::ImageBuf channel = OIIO::ImageBufAlgo::channels(after, 1, std::vector<int>{c});
            EXPECT_TRUE(samePixels(channel, grey, &why)) << why;
        }
        if (kind.alpha) {
            EXPECT_TRUE(samePixels(OIIO::ImageBufAlgo::channels(after, 1, std::vector<int>{3}),
                                   OIIO::ImageBufAlgo::channels(before, 1, std::vector<int>{1}),
                                   &why))
                << why;
        }
    } else {
        EXPECT_EQ(headerOf(after).channelnames, headerOf(before).channelnames);
        EXPECT_TRUE(samePixels(after, before, &why)) << why;
    }
    if (kind.secondPart) {
        EXPECT_TRUE(samePixels(readFloat(output, 1), readFloat(input, 1), &why)) << why;
        EXPECT_EQ(headerOf(output, 1).channelnames, headerOf(input, 1).channelnames);
    }
}

TEST_P(PlateKinds, TheEffectChangesColourAndNothingElse) {
    const PlateCase &kind = GetParam();
    renderPlate(input, output, kLook);
    const OIIO::ImageBuf before = readFloat(input);
    const OIIO::ImageBuf after = readFloat(output);
    const cli::ImageHeader &desc = headerOf(before);
    // The number of colour channels in the input is also the index of its alpha. The output has
    // three colours even for grey, so its alpha is at 3; -1 means no alpha.
    const int colour = kind.grey ? 1 : 3;
    const int alpha = kind.alpha ? colour : -1;
    const int outAlpha = kind.alpha ? 3 : -1;
    // Integer types cannot hold values below 0 or above 1, so the excess checks apply to half and
    // float only.
    const bool floating = kind.type == TypeDesc::HALF || kind.type == TypeDesc::FLOAT;

    int changed = 0;
    for (int y = desc.y; y < desc.y + desc.height; ++y) {
        for (int x = desc.x; x < desc.x + desc.width; ++x) {
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            const float a = alpha >= 0 ? at(before, x, y, alpha) : 1.0f;
            if (alpha >= 0) {
                EXPECT_EQ(at(after, x, y, outAlpha), a) << "alpha at " << where;
            }
            for (int c = 0; c < 3; ++c) {
                const float was = at(before, x, y, kind.grey ? 0 : c);
                const float is = at(after, x, y, c);
                changed += was != is ? 1 : 0;
                // Premultiplied colour under zero alpha cannot be divided by alpha, so it has to
                // pass through unchanged.
                if (kind.associated && a == 0.0f) {
                    EXPECT_EQ(is, was) << "transparent colour at " << where;
                }
                // Premultiplied colour that started within alpha must stay there: with alpha 0.5
                // and colour 0.2, a result of 0.45 passes and 0.6 fails.
                if (kind.associated && was <= a) {
                    EXPECT_LE(is, a) << "colour above alpha at " << where;
                }
                // Excess: colour above 1, or above alpha where it is premultiplied.
                const float full = kind.associated ? a : 1.0f;
                // With associated alpha 0.5, a colour of 0.7 is excess and must stay above 0.5.
                // Unassociated, the same 0.7 is ordinary colour and is not checked here.
                if (floating && a > 0.0f && was > full) {
                    EXPECT_GT(is, full) << "excess lost at " << where;
                }
                if (floating && a > 0.0f && was < 0.0f) {
                    EXPECT_LT(is, 0.0f) << "excess lost at " << where;
                }
            }
            // The extra channel is last in both files, so it is found from the channel count.
            if (kind.extraChannel) {
                EXPECT_EQ(at(after, x, y, after.nchannels() - 1), at(before, x, y, desc.nchannels - 1))
                    << "Z at " << where;
            }
        }
    }
    // Counts channel values, three a pixel, so more than a third of them must change: over 100 of
    // 300 for a 10 x 10 plate.
    EXPECT_GT(changed, desc.width * desc.height) << "the effect changed too little";
    if (kind.secondPart) {
        std::string why;
        EXPECT_TRUE(samePixels(readFloat(output, 1), readFloat(input, 1), &why)) << why;
    }
}

// The flags are positional and trailing ones may be left out, so the order of PlateCase's members
// matters to these rows. The names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Plates, PlateKinds,
    ::testing::Values(
        PlateCase{"Png8Rgba", "png", TypeDesc::UINT8, false, true},
        PlateCase{"Png8GreyAlpha", "png", TypeDesc::UINT8, true, true},
        PlateCase{"Png16Rgba", "png", TypeDesc::UINT16, false, true},
        PlateCase{"Png16Rgb", "png", TypeDesc::UINT16},
        PlateCase{"Png16Grey", "png", TypeDesc::UINT16, true},
        PlateCase{"Tif16Associated", "tif", TypeDesc::UINT16, false, true, true},
        PlateCase{"TifFloatAssociated", "tif", TypeDesc::FLOAT, false, true, true},
        PlateCase{"TifFloatUnassociatedDepth", "tif", TypeDesc::FLOAT, false, true, false, false, true},
        PlateCase{"Dpx16Rgb", "dpx", TypeDesc::UINT16},
        PlateCase{"ExrFloatRgb", "exr", TypeDesc::FLOAT},
        PlateCase{"ExrHalfRgba", "exr", TypeDesc::HALF, false, true, true},
        PlateCase{"ExrHalfDataWindow", "exr", TypeDesc::HALF, false, true, true, true},
        PlateCase{"ExrHalfDepth", "exr", TypeDesc::HALF, false, true, true, false, true},
        PlateCase{"ExrHalfLayerTwoParts", "exr", TypeDesc::HALF, false, true, true, false, false, true, true}),
    [](const ::testing::TestParamInfo<PlateCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::cli::test
