// Plates through the command itself: the options that read and write them, a
// cropped plate placed by its windows alone, layouts kept, and every option
// refused with one line that names it.
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <gtest/gtest.h>

#include "tests/cli/cli_run.h"
#include "cli/io/image_header.h"
#include "tests/cli/plate_case.h"

namespace vozezuva::cli::test {
namespace {

using OIIO::TypeDesc;

// The command is run from its arguments to its files: a test puts plates in a scratch folder,
// calls this helper, which adds the subcommand and runs in that folder, and then checks the
// status, the error text and the files. A run without warnings must give status 0 and an empty
// error text, and a refused option status 2. File names in the arguments are relative to the
// folder. The colour test sets OCIO around its runs and must unset it, since the environment
// outlives the test.
CliResult render(const ScratchFolder &folder, std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    return runCli(args, folder.path());
}

TEST(PlateRender, CroppedPlateTakesItsPlaceFromItsWindows) {
    ScratchFolder folder;
    writePlate(folder.file("full.exr"), PlateCase{"", "exr", TypeDesc::HALF, false, true, true});
    OIIO::ImageBuf whole(folder.file("full.exr"));
    // The region is 12 x 8 and touches the right and bottom edges of the display window. cut
    // resets its position to the origin, and no option below says where it belongs, so the header
    // set here is the command's one source for it.
    OIIO::ImageBuf cropped = OIIO::ImageBufAlgo::cut(whole, OIIO::ROI(8, 20, 4, 12));
    cli::ImageHeader &desc = editableHeaderOf(cropped);
    desc.x = 8;
    desc.y = 4;
    desc.full_x = desc.full_y = 0;
    desc.full_width = kPlateWidth;
    desc.full_height = kPlateHeight;
    ASSERT_TRUE(cropped.write(folder.file("crop.exr")));
    for (const char *name : {"full", "crop"}) {
        const CliResult result = render(folder, {std::string(name) + ".exr", "-o",
                                                 std::string(name) + "-out.exr", "--hue", "30",
                                                 "--lightness", "30", "--threads", "3"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    const OIIO::ImageBuf full = readFloat(folder.file("full-out.exr"));
    const OIIO::ImageBuf crop = readFloat(folder.file("crop-out.exr"));
    OIIO::ImageBuf fullRegion = OIIO::ImageBufAlgo::cut(full, OIIO::ROI(8, 20, 4, 12));
    // cut moved this region to the origin as well. Both images must lie at (8, 4), because compare
    // looks at the same coordinates in both, those of the crop's data window.
    editableHeaderOf(fullRegion).x = 8;
    editableHeaderOf(fullRegion).y = 4;
    const OIIO::ImageBufAlgo::CompareResults diff =
        OIIO::ImageBufAlgo::compare(crop, fullRegion, 0.0f, 0.0f, crop.roi());
    EXPECT_EQ(diff.nfail, 0u) << "max error " << diff.maxerror;
    EXPECT_EQ(diff.maxerror, 0.0);
}

TEST(PlateRender, LayoutsAndDepthsAsTheOptionsSay) {
    ScratchFolder folder;
    writePlate(folder.file("rgb.png"), PlateCase{"", "png", TypeDesc::UINT16});
    writePlate(folder.file("grey.png"), PlateCase{"", "png", TypeDesc::UINT8, true});
    struct Case {
        std::vector<std::string> args;
        const char *output;
        int channels;
        TypeDesc type;
    };
    // The rows share two inputs and write different files. Without -d the output takes the plate's
    // own type, uint16 or uint8, and --bpc 8 turns that default into uint8.
    for (const Case &c : {
             Case{{"rgb.png"}, "rgb-out.png", 3, TypeDesc::UINT16},             // RGB stays RGB
             Case{{"grey.png"}, "grey-out.png", 3, TypeDesc::UINT8},           // grey comes out RGB
             Case{{"rgb.png", "--bpc", "8"}, "rgb8.png", 3, TypeDesc::UINT8},  // the 8-bit result
             Case{{"rgb.png", "-d", "half"}, "rgb.exr", 3, TypeDesc::HALF},
             Case{{"rgb.png", "--downsample", "2"}, "half-size.png", 3, TypeDesc::UINT16},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", c.output, "--saturation", "20"});
        const CliResult result = render(folder, args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "") << c.output;
        const cli::ImageHeader header = headerOf(folder.file(c.output));
        EXPECT_EQ(header.nchannels, c.channels) << c.output;
        EXPECT_EQ(header.format, c.type) << c.output;
    }
    // Downsampling by 2 shrinks the file itself, from 20 pixels wide to 10; the result is not
    // scaled back up.
    EXPECT_EQ(headerOf(folder.file("half-size.png")).width, kPlateWidth / 2);
}

// What the reading path must keep for the pipeline to carry it: every part,
// every channel and the metadata.
TEST(PlateRender, PartsChannelsAndMetadataSurviveTheCommand) {
    ScratchFolder folder;
    // This plate has alpha, a data window, a Z channel, a second part and channel names with the
    // diffuse prefix. OpenEXR can hold them all together, so the run must give no warning.
    writePlate(folder.file("parts.exr"), PlateCase{"", "exr", TypeDesc::HALF, false, true, true, true,
                                                   true, true, true});
    cli::ImageHeader desc(4, 2, 3, TypeDesc::UINT16);
    const std::vector<unsigned char> icc = {0, 0, 0, 16, 'v', 'o', 'z', 'e', 1, 2, 3, 4, 5, 6, 7, 8};
    desc.attribute("ICCProfile", OIIO::TypeDesc(TypeDesc::UINT8, icc.size()), icc.data());
    desc.attribute("ImageDescription", "plate 12, take 3");
    std::vector<uint16_t> pixels(4 * 2 * 3, 30000);
    auto tiff = OIIO::ImageOutput::create(folder.file("meta.tif"));
    ASSERT_TRUE(tiff->open(folder.file("meta.tif"), desc));
    ASSERT_TRUE(tiff->write_image(TypeDesc::UINT16, pixels.data()));
    ASSERT_TRUE(tiff->close());
    for (const auto &[in, out] : {std::pair<std::string, std::string>{"parts.exr", "parts-out.exr"},
                                  {"meta.tif", "meta-out.tif"}}) {
        const CliResult result = render(folder, {in, "-o", out, "--lightness", "20"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(partsOf(folder.file("parts-out.exr")), 2);
    EXPECT_EQ(headerOf(folder.file("parts-out.exr")).channelnames,
              headerOf(folder.file("parts.exr")).channelnames);
    // Part 1 must come back exactly as it was although the run changes lightness: the effect is
    // for the first part, and the second is carried over.
    const OIIO::ImageBufAlgo::CompareResults second = OIIO::ImageBufAlgo::compare(
        readFloat(folder.file("parts-out.exr"), 1), readFloat(folder.file("parts.exr"), 1), 0.0f, 0.0f);
    EXPECT_EQ(second.nfail, 0u);
    const cli::ImageHeader meta = headerOf(folder.file("meta-out.tif"));
    EXPECT_EQ(meta.get_string_attribute("ImageDescription"), "plate 12, take 3");
    const OIIO::ParamValue *profile = meta.find_attribute("ICCProfile");
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->type().size(), icc.size());
    EXPECT_EQ(std::memcmp(profile->data(), icc.data(), icc.size()), 0);
}

// $OCIO names the configuration: its scene-linear role and its sRGB texture
// space stand for linear and sRGB, whatever they are called there.
TEST(PlateRender, TheOcioConfigurationIsHonoured) {
    ScratchFolder folder;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a command reads it. The configuration has no space called plain linear, and its
    // sRGB space uses the usual gamma of 2.4 and offset of 0.055.
    std::ofstream(folder.file("config.ocio")) << R"(ocio_profile_version: 2
roles:
  default: scene-linear Rec.709
  scene_linear: scene-linear Rec.709
  color_picking: sRGB - Texture
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  sRGB:
    - !<View> {name: Raw, colorspace: scene-linear Rec.709}
colorspaces:
  - !<ColorSpace>
    name: scene-linear Rec.709
  - !<ColorSpace>
    name: sRGB - Texture
    from_reference: !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055, direction: inverse}
)";
    cli::ImageHeader desc(2, 1, 3, TypeDesc::UINT8);
    const std::vector<uint8_t> bytes = {128, 64, 255, 0, 1, 128};
    auto png = OIIO::ImageOutput::create(folder.file("in.png"));
    ASSERT_TRUE(png->open(folder.file("in.png"), desc));
    ASSERT_TRUE(png->write_image(TypeDesc::UINT8, bytes.data()));
    ASSERT_TRUE(png->close());
    // The three runs stand between setting and unsetting the variable, and their results are
    // checked afterwards. An ASSERT failing in between would leave the test at once, with OCIO
    // still pointing into this scratch folder for the tests that follow.
    ASSERT_EQ(::setenv("OCIO", folder.file("config.ocio").c_str(), 1), 0);
    const CliResult linear = render(folder, {"in.png", "-o", "out.exr"});
    // out.exr is already scene linear, so naming that space must convert nothing; the last check
    // wants the two files equal in every pixel.
    const CliResult named = render(folder, {"out.exr", "-o", "named.exr", "--colorspace",
                                            "scene-linear Rec.709"});
    const CliResult unknown = render(folder, {"in.png", "-o", "x.exr", "--colorspace", "linear"});
    ::unsetenv("OCIO");
    ASSERT_EQ(linear.status, 0) << linear.err;
    EXPECT_EQ(linear.err, "");
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--colorspace linear: no colour space of that name"), std::string::npos)
        << unknown.err;
    const OIIO::ImageBuf out = readFloat(folder.file("out.exr"));
    // ((v / 255 + 0.055) / 1.055) ^ 2.4, worked out by hand.
    EXPECT_NEAR(out.getchannel(0, 0, 0, 0), 0.2158605f, 2e-4f);
    EXPECT_NEAR(out.getchannel(0, 0, 0, 1), 0.0512695f, 5e-5f);
    // Byte 1 falls in the straight part of the curve near black, where 1 / 255 / 12.92 =
    // 0.0003035, so this also tests that part of the transform.
    EXPECT_NEAR(out.getchannel(1, 0, 0, 1), 0.000303527f, 1e-6f);
    const OIIO::ImageBufAlgo::CompareResults same = OIIO::ImageBufAlgo::compare(
        readFloat(folder.file("named.exr")), out, 0.0f, 0.0f);
    EXPECT_EQ(same.nfail, 0u);
}

TEST(PlateRender, OptionsRefusedWithOneLineNamingThem) {
    ScratchFolder folder;
    writePlate(folder.file("in.exr"), PlateCase{"", "exr", TypeDesc::HALF, false, true, true});
    struct Case {
        std::vector<std::string> args;
        const char *mentions;
        // Rows that need another format name it last. piz, for one, is an OpenEXR method and is
        // refused here because the output is PNG.
        const char *output = "out.exr";
    };
    for (const Case &c : {
             Case{{"--alpha", "maybe"}, "--alpha maybe: allowed premultiplied"},
             Case{{"--bpc", "16"}, "--bpc 16: allowed 8"},
             Case{{"-d", "int9"}, "-d int9: no such pixel type; allowed uint8, uint10"},
             Case{{"--colorspace", "Rec2020x"}, "--colorspace Rec2020x: no colour space"},
             Case{{"--compression", "zip:x"}, "--compression zip:x: not a compression"},
             Case{{"--compression", "piz"}, "--compression piz: PNG has no such", "out.png"},
             Case{{"--compression", "zip:12"}, "--compression zip:12", "out.png"},
             Case{{"--quality", "0"}, "--quality 0"},
             Case{{"--png-filter", "left"}, "--png-filter left: no such PNG filter; allowed none"},
         }) {
        std::vector<std::string> args = {"in.exr", "-o", c.output};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = render(folder, args);
        EXPECT_EQ(result.status, 2) << c.mentions;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        // One newline means one message: no usage text and no second error may follow it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The rows share the folder, so a file left by one row would also fail the later rows with
        // the same output name.
        EXPECT_FALSE(std::ifstream(folder.file(c.output)).good()) << "nothing written";
    }
}

TEST(PlateRender, ConversionsAFormatCannotHoldWarnOnceForASequence) {
    ScratchFolder folder;
    for (int frame = 1; frame <= 3; ++frame) {
        writePlate(folder.file("plate." + std::to_string(frame) + ".exr"),
                   PlateCase{"", "exr", TypeDesc::HALF, false, true, true});
    }
    // The # stands for the frame number in both names, so plate.1.exr becomes out.1.png. The lost
    // pixel type is a warning and not an error, so the status stays 0.
    const CliResult result = render(folder, {"plate.#.exr", "-o", "out.#.png", "--hue", "5"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
    // The message starts with the command's name and gives the output as typed in the arguments,
    // with the frame number filled in and no folder.
    EXPECT_NE(result.err.find("vozezuva render: warning: out.1.png: PNG holds no half pixels; "
                              "writing uint16"),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace vozezuva::cli::test
