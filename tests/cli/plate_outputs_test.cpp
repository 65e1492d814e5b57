// What happens between kinds of file: precision kept on a dark ramp, sRGB
// files made linear in OpenEXR, a cropped plate lined up with its full frame,
// the 8-bit result, metadata carried, and a warning for everything a format
// cannot hold. Expected values come from OpenImageIO's own files and from the
// sRGB curve worked out by hand.
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "cli/io/image_file.h"
#include "cli/io/image_header.h"
#include "cli/options/variant.h"
#include "cli/plates/plate_writer.h"
#include "cli/session/effect_session.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/plate_case.h"

namespace vozezuva::cli::test {
namespace {

using OIIO::TypeDesc;

// Small images are written to a scratch folder, passed through the render or straight through the
// plate reader and writer, and read back with OpenImageIO, so the checks see what the file really
// holds. Most tests go from file to file with renderPlate; one compares encoding in memory with
// the file writer, and a table of cases pins the wording of warnings. A test makes its own
// ScratchFolder, so no files are shared. A failed ASSERT in writeFloats leaves only that helper,
// and the calling test goes on.
void writeFloats(const std::string &path, const cli::ImageHeader &desc, const std::vector<float> &data) {
    auto output = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->open(path, desc)) << output->geterror();
    // OpenImageIO converts from float to the pixel type in `desc` here, so the same helper makes
    // float, half and uint16 files.
    ASSERT_TRUE(output->write_image(OIIO::TypeFloat, data.data())) << output->geterror();
    ASSERT_TRUE(output->close());
}

// Counts distinct values by putting one channel of row 0 in a set, which drops exact duplicates;
// floats that differ in the last bit count as two levels. Since x starts at 0, it suits images one
// row high with their origin at 0.
std::size_t levels(const OIIO::ImageBuf &image, int channel) {
    std::set<float> values;
    for (int x = 0; x < headerOf(image).width; ++x) values.insert(image.getchannel(x, 0, 0, channel));
    return values.size();
}

// The ramp of the field report: 0 to 0.05 in 1024 steps, linear float. Before
// deep plates it came back with 14 levels.
TEST(PlateOutputs, DarkLinearRampKeepsEveryLevel) {
    ScratchFolder folder;
    cli::ImageHeader desc(1024, 1, 3, TypeDesc::FLOAT);
    std::vector<float> ramp(1024 * 3);
    for (int x = 0; x < 1024; ++x) {
        // One step of the ramp is 0.05 / 1023, about 0.00005, while a byte step is about 0.0039.
        // The ramp ends at 0.05 * 255 = 12.75 byte steps, so rounding to bytes would leave 0 to
        // 13, which is 14 levels.
        for (int c = 0; c < 3; ++c) ramp[x * 3 + c] = 0.05f * static_cast<float>(x) / 1023.0f;
    }
    writeFloats(folder.file("ramp.exr"), desc, ramp);
    renderPlate(folder.file("ramp.exr"), folder.file("still.exr"), {});
    renderPlate(folder.file("ramp.exr"), folder.file("noisy.exr"), {{"--lightness", 3}});
    EXPECT_EQ(levels(readFloat(folder.file("still.exr")), 0), 1024u);
    // With a strength set, whole byte steps are added to the float values, and sums may coincide
    // or be held at 0, so a few levels may merge. At strength 0 none may.
    EXPECT_GE(levels(readFloat(folder.file("noisy.exr")), 0), 1000u);
    EXPECT_EQ(headerOf(folder.file("noisy.exr")).format, TypeDesc::FLOAT);
}

TEST(PlateOutputs, SrgbFilesAreLinearInOpenExr) {
    ScratchFolder folder;
    cli::ImageHeader desc(4, 1, 3, TypeDesc::UINT8);
    const std::vector<uint8_t> bytes = {128, 64, 255, 0, 1, 128, 255, 255, 255, 10, 20, 30};
    auto output = OIIO::ImageOutput::create(folder.file("in.png"));
    ASSERT_TRUE(output->open(folder.file("in.png"), desc));
    ASSERT_TRUE(output->write_image(TypeDesc::UINT8, bytes.data()));
    ASSERT_TRUE(output->close());
    const PlateRendered rendered = renderPlate(folder.file("in.png"), folder.file("out.exr"), {});
    EXPECT_TRUE(rendered.warnings.empty());
    const cli::ImageHeader header = headerOf(folder.file("out.exr"));
    EXPECT_TRUE(OIIO::Strutil::iequals(header.get_string_attribute("oiio:ColorSpace"), "linear"));
    EXPECT_EQ(header.nchannels, 3) << "RGB stays RGB";
    EXPECT_EQ(header.format, TypeDesc::HALF) << "half holds every 8-bit level";
    const OIIO::ImageBuf out = readFloat(folder.file("out.exr"));
    // ((v / 255 + 0.055) / 1.055) ^ 2.4, worked out by hand.
    EXPECT_NEAR(out.getchannel(0, 0, 0, 0), 0.2158605f, 2e-4f);
    EXPECT_NEAR(out.getchannel(0, 0, 0, 1), 0.0512695f, 5e-5f);
    EXPECT_EQ(out.getchannel(0, 0, 0, 2), 1.0f);
    EXPECT_EQ(out.getchannel(1, 0, 0, 0), 0.0f);
    // Byte 1 is 0.0039, below the 0.04045 where the sRGB curve becomes a straight line, so its
    // value is 1 / 255 / 12.92 = 0.0003035. The power formula alone would give about 0.00098.
    EXPECT_NEAR(out.getchannel(1, 0, 0, 1), 0.000303527f, 1e-6f);
}

TEST(PlateOutputs, LinearPlatesAreSrgbInPng) {
    ScratchFolder folder;
    cli::ImageHeader desc(2, 1, 3, TypeDesc::HALF);
    // These are the linear values of bytes 128, 64 and 255, then of 0 and 1, so the way back to
    // sRGB must land on those numbers.
    writeFloats(folder.file("in.exr"), desc, {0.2158605f, 0.0512695f, 1.0f, 0.0f, 0.0003035f, 0.5f});
    const PlateRendered rendered = renderPlate(folder.file("in.exr"), folder.file("out.png"), {});
    ASSERT_EQ(rendered.warnings.size(), 1u);
    EXPECT_NE(rendered.warnings[0].find("PNG holds no half pixels; writing uint16"), std::string::npos)
        << rendered.warnings[0];
    const OIIO::ImageBuf out = readFloat(folder.file("out.png"));
    EXPECT_NEAR(out.getchannel(0, 0, 0, 0) * 255.0f, 128.0f, 0.05f);
    EXPECT_NEAR(out.getchannel(0, 0, 0, 1) * 255.0f, 64.0f, 0.05f);
    EXPECT_NEAR(out.getchannel(1, 0, 0, 1) * 255.0f, 1.0f, 0.05f);
}

// A plate whose data window is a region of its display window renders as that
// region of the layer: the same pixels as the same region of the full render.
TEST(PlateOutputs, CroppedPlateLinesUpWithTheFullFrame) {
    ScratchFolder folder;
    PlateCase full{"Full", "exr", TypeDesc::HALF, false, true, true};
    writePlate(folder.file("full.exr"), full);
    OIIO::ImageBuf whole(folder.file("full.exr"));
    const OIIO::ROI region(7, 19, 2, 11);
    // cut moves the region to the origin and fits the display window to it. The lines below put
    // back its place, x 7 to 18 and y 2 to 10 of the 20 x 12 display window; they change the
    // header and move no pixels.
    OIIO::ImageBuf cropped = OIIO::ImageBufAlgo::cut(whole, region);
    editableHeaderOf(cropped).x = region.xbegin;
    editableHeaderOf(cropped).y = region.ybegin;
    editableHeaderOf(cropped).full_x = 0;
    editableHeaderOf(cropped).full_y = 0;
    editableHeaderOf(cropped).full_width = kPlateWidth;
    editableHeaderOf(cropped).full_height = kPlateHeight;
    ASSERT_TRUE(cropped.write(folder.file("crop.exr")));
    ASSERT_EQ(headerOf(folder.file("crop.exr")).x, 7);

    const Strengths look = {{"--hue", 30}, {"--lightness", 40}, {"--saturation", 40}};
    renderPlate(folder.file("full.exr"), folder.file("full-out.exr"), look);
    renderPlate(folder.file("crop.exr"), folder.file("crop-out.exr"), look);
    const OIIO::ImageBuf fullOut = readFloat(folder.file("full-out.exr"));
    const OIIO::ImageBuf cropOut = readFloat(folder.file("crop-out.exr"));
    EXPECT_EQ(headerOf(cropOut).x, 7);
    int differing = 0;
    int changed = 0;
    for (int y = region.ybegin; y < region.yend; ++y) {
        for (int x = region.xbegin; x < region.xend; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Both images are addressed in display coordinates, so (x, y) is the same place in
                // the full render and in the crop.
                differing += cropOut.getchannel(x, y, 0, c) != fullOut.getchannel(x, y, 0, c);
                changed += cropOut.getchannel(x, y, 0, c) != whole.getchannel(x, y, 0, c);
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // Guards against a render that does nothing, which would pass the check above. The region has
    // 12 * 9 = 108 pixels with 432 channel values, and more than 108 of them must have changed.
    EXPECT_GT(changed, region.npixels());
}

// The 8-bit option writes what a host's 8-bit project would: the quantised
// bytes (here at strength 0), not the plate.
TEST(PlateOutputs, EightBitResultIsTheModulesBytes) {
    ScratchFolder folder;
    cli::ImageHeader desc(3, 1, 3, TypeDesc::UINT16);
    // Several values sit beside the edge between two bytes. A byte step is 257 uint16 steps, so
    // the first edge is at 128.5: 128 gives 0 and 129 gives 1. In the same way 32767 gives 127,
    // 32768 gives 128, and 65407 just reaches 255.
    const std::vector<uint16_t> values = {0, 128, 129, 32767, 32768, 65535, 383, 384, 65407};
    auto output = OIIO::ImageOutput::create(folder.file("in.png"));
    ASSERT_TRUE(output->open(folder.file("in.png"), desc));
    ASSERT_TRUE(output->write_image(TypeDesc::UINT16, values.data()));
    ASSERT_TRUE(output->close());
    plates::OutputSettings eightBit;
    eightBit.defaultPixelType = TypeDesc::UINT8;
    renderPlate(folder.file("in.png"), folder.file("out.png"), {}, plates::ResultDepth::EightBit,
                eightBit);
    EXPECT_EQ(headerOf(folder.file("out.png")).format, TypeDesc::UINT8);
    OIIO::ImageBuf out(folder.file("out.png"));
    // The forced read brings the pixels into memory owned by the buffer. Without it they may stay
    // in OpenImageIO's image cache, and localpixels would return null.
    ASSERT_TRUE(out.read(0, 0, true, TypeDesc::UINT8));
    const auto *bytes = static_cast<const uint8_t *>(out.localpixels());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Nearest byte, half steps up, in integers: (v * 255 + 32767) / 65535.
        const auto expected = static_cast<uint8_t>((values[i] * 255u + 32767u) / 65535u);
        EXPECT_EQ(bytes[i], expected) << values[i];
    }
}

TEST(PlateOutputs, MetadataIsCarriedAndNotApplied) {
    ScratchFolder folder;
    cli::ImageHeader desc(6, 4, 3, TypeDesc::UINT16);
    const std::vector<unsigned char> icc = {0, 0, 0, 24, 'v', 'o', 'z', 'e', 1, 2, 3, 4,
                                            5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    desc.attribute("ICCProfile", OIIO::TypeDesc(TypeDesc::UINT8, icc.size()), icc.data());
    // Orientation 6 asks a viewer to turn the image by 90 degrees. Turned, the 6 x 4 image would
    // be 4 wide, so the width tells whether the tag was applied.
    desc.attribute("Orientation", 6);
    desc.attribute("XResolution", 300.0f);
    desc.attribute("YResolution", 300.0f);
    desc.attribute("ResolutionUnit", "in");
    desc.attribute("ImageDescription", "plate 12, take 3");
    std::vector<float> pixels(6 * 4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i) / 72.0f;
    writeFloats(folder.file("in.tif"), desc, pixels);
    renderPlate(folder.file("in.tif"), folder.file("out.tif"), {{"--lightness", 10}});
    const cli::ImageHeader out = headerOf(folder.file("out.tif"));
    EXPECT_EQ(out.width, 6) << "orientation is carried, never applied";
    EXPECT_EQ(out.get_int_attribute("Orientation"), 6);
    EXPECT_EQ(out.get_float_attribute("XResolution"), 300.0f);
    EXPECT_EQ(out.get_string_attribute("ImageDescription"), "plate 12, take 3");
    const OIIO::ParamValue *profile = out.find_attribute("ICCProfile");
    ASSERT_TRUE(profile);
    // The length must match first, or memcmp could read past the end of the shorter block.
    ASSERT_EQ(profile->type().size(), icc.size());
    EXPECT_EQ(std::memcmp(profile->data(), icc.data(), icc.size()), 0);
}

// Encoding in memory gives the image the writer puts in a file, for the
// formats the command's outputs use most; files of several parts and TIFF are
// left to the file writer, and nothing is written on the way.
TEST(PlateOutputs, EncodingInMemoryGivesTheFilesImage) {
    ScratchFolder folder;
    // A data window, alpha and a Z channel are more than PNG or JPEG can hold, so there are
    // warnings to compare as well as pixels.
    writePlate(folder.file("in.exr"), PlateCase{"", "exr", TypeDesc::HALF, false, true, true, true, true});
    writePlate(folder.file("parts.exr"),
               PlateCase{"", "exr", TypeDesc::HALF, false, true, true, false, false, true});
    const plates::Plate plate = plates::readPlate(folder.file("in.exr"), {});
    for (const char *name : {"out.exr", "out.png", "out.jpg"}) {
        const std::string path = folder.file(name);
        std::vector<unsigned char> bytes;
        std::vector<std::string> warnings;
        ASSERT_TRUE(plates::encodePlate(path, plate, {}, bytes, warnings)) << name;
        // This must come before the next check, because writePlateFile creates this very file.
        ASSERT_FALSE(std::ifstream(path).good()) << name << " written to disk";
        EXPECT_EQ(warnings, plates::writePlateFile(path, path, plate, {})) << name;
        OIIO::Filesystem::IOMemReader memory(bytes.data(), bytes.size());
        cli::ImageHeader config;
        // Asks the reader for colour as stored; by default OpenImageIO multiplies the unassociated
        // colour of a PNG by its alpha.
        config.attribute("oiio:UnassociatedAlpha", 1);
        void *proxy = &memory;
        // The attribute holds a pointer, so it takes the address of one. `memory` and `bytes` must
        // outlive `input`, which they do by being declared before it.
        config.attribute("oiio:ioproxy", TypeDesc::PTR, &proxy);
        // By now the path also exists on disk. Its extension picks the format, but the proxy
        // supplies the data; without it the file would be compared with itself.
        auto input = OIIO::ImageInput::open(path, &config);
        ASSERT_TRUE(input) << name;
        cli::ImageHeader floats = headerOf(*input);
        floats.set_format(TypeDesc::FLOAT);
        OIIO::ImageBuf fromMemory(floats);
        ASSERT_TRUE(input->read_image(0, 0, 0, headerOf(*input).nchannels, TypeDesc::FLOAT,
                                      fromMemory.localpixels()));
        const OIIO::ImageBuf fromFile = readFloat(path);
        EXPECT_EQ(headerOf(fromMemory).channelnames, headerOf(fromFile).channelnames) << name;
        // Zero thresholds make any difference count as a failure. JPEG can meet that too: it loses
        // detail, but in the same way on both routes.
        EXPECT_EQ(OIIO::ImageBufAlgo::compare(fromMemory, fromFile, 0.0f, 0.0f).nfail, 0u) << name;
    }
    const plates::Plate parts = plates::readPlate(folder.file("parts.exr"), {});
    std::vector<unsigned char> bytes;
    std::vector<std::string> warnings;
    EXPECT_FALSE(plates::encodePlate(folder.file("parts-out.exr"), parts, {}, bytes, warnings));
    EXPECT_FALSE(std::ifstream(folder.file("parts-out.exr")).good());
    // This plate has one part and was encoded above, so the refusal comes from the TIFF output
    // alone.
    EXPECT_FALSE(plates::encodePlate(folder.file("out.tif"), plate, {}, bytes, warnings));
}

// One row of the table: a plate to write, the file to render it to, and the single warning
// expected, if any.
struct Refit {
    const char *name;
    PlateCase plate;
    const char *output;
    const char *pixelType;  // -d, or empty
    const char *warning;    // what the one warning says; empty: none
};

class FormatRefits : public ::testing::TestWithParam<Refit> {};

TEST_P(FormatRefits, WhatTheFormatCannotHoldIsSaid) {
    const Refit &refit = GetParam();
    ScratchFolder folder;
    const std::string input = folder.file(std::string("in.") + refit.plate.extension);
    writePlate(input, refit.plate);
    plates::OutputSettings settings;
    // Rows without a type keep the default settings and so show what the writer picks by itself.
    if (*refit.pixelType) plates::parsePixelType("-d", refit.pixelType, settings);
    const PlateRendered rendered = renderPlate(input, folder.file(refit.output), {{"--hue", 10}},
                                               plates::ResultDepth::Plate, settings);
    if (*refit.warning == '\0') {
        // The message is evaluated only when the check fails, and then the list has a first entry.
        EXPECT_TRUE(rendered.warnings.empty()) << rendered.warnings.front();
    } else {
        ASSERT_EQ(rendered.warnings.size(), 1u);
        EXPECT_EQ(rendered.warnings[0], folder.file(refit.output) + ": " + refit.warning);
    }
    EXPECT_TRUE(OIIO::ImageInput::open(folder.file(refit.output))) << "written all the same";
}

// A row may break one limit at most, since the test accepts a single warning. That is why
// DepthToPng asks for uint16: its plate is half, which PNG would warn about too. The two uint16
// rows for OpenEXR differ in who chose the type: asked for with -d, the change to float is
// reported; as the plate's own type, it is silent.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatRefits,
    ::testing::Values(
        Refit{"FloatToPng", {"", "tif", TypeDesc::FLOAT}, "out.png", "",
              "PNG holds no float pixels; writing uint16"},
        Refit{"AskedFloatInPng", {"", "png", TypeDesc::UINT8}, "out.png", "float",
              "PNG holds no float pixels; writing uint16"},
        Refit{"AskedUint16InExr", {"", "png", TypeDesc::UINT16}, "out.exr", "uint16",
              "OpenEXR holds no uint16 pixels; writing float"},
        Refit{"Uint16ToExrSilently", {"", "png", TypeDesc::UINT16}, "out.exr", "", ""},
        Refit{"DepthToPng", {"", "exr", TypeDesc::HALF, false, true, true, false, true}, "out.png",
              "uint16", "PNG holds no further channels; dropping Z"},
        Refit{"AlphaToJpeg", {"", "png", TypeDesc::UINT8, false, true}, "out.jpg", "",
              "JPEG holds no alpha; writing R, G, B only"},
        Refit{"DataWindowToPng", {"", "exr", TypeDesc::FLOAT, false, false, false, true}, "out.png",
              "uint16", "PNG holds no display window; writing the 12 x 8 data window only"},
        Refit{"SecondPartToTga", {"", "exr", TypeDesc::HALF, false, false, false, false, false, true},
              "out.tga", "uint8", "TGA holds one part; writing the first of 2"},
        Refit{"EightBitToEightBit", {"", "png", TypeDesc::UINT8, false, true}, "out.tif", "", ""}),
    [](const ::testing::TestParamInfo<Refit> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::cli::test
