// Image files in and out: the bytes of 8-bit files pass unchanged with their
// alpha unassociated, and other layouts convert as the command promises.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <vector>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

// Writes raw interleaved channels with OpenImageIO itself, to make files in
// layouts the command never writes.
template <typename T>
void writeRaw(const std::string &path, int width, int height, int channels, OIIO::TypeDesc type,
              const std::vector<T> &data) {
    auto output = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(output);
    OIIO::ImageSpec header(width, height, channels, type);
    header.attribute("oiio:UnassociatedAlpha", 1);  // the bytes as given, never divided by alpha
    ASSERT_TRUE(output->open(path, header));
    ASSERT_TRUE(output->write_image(type, data.data()));
    ASSERT_TRUE(output->close());
}

class LosslessFormat : public ::testing::TestWithParam<const char *> {};

TEST_P(LosslessFormat, SoftAlphaRoundTripKeepsEveryByte) {
    test::ScratchFolder folder;
    const standin::Image image = test::testImage(13, 7);
    const std::string path = folder.file(std::string("image.") + GetParam());
    writeImageFile(path, path, image);
    std::string why;
    EXPECT_TRUE(test::sameImage(readImageFile(path), image, &why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessFormat, ::testing::Values("png", "tif", "tga"));

TEST(ImageFile, FilesWithoutAlphaReadOpaque) {
    test::ScratchFolder folder;
    const std::string path = folder.file("rgb.png");
    writeRaw<uint8_t>(path, 2, 1, 3, OIIO::TypeDesc::UINT8, {10, 20, 30, 40, 50, 60});
    const standin::Image image = readImageFile(path);
    const uint8_t expected[2][4] = {{255, 10, 20, 30}, {255, 40, 50, 60}};
    for (int x = 0; x < 2; ++x) {
        EXPECT_TRUE(std::equal(expected[x], expected[x] + 4, image.pixel(x, 0))) << x;
    }
}

TEST(ImageFile, GreyFillsRedGreenAndBlue) {
    test::ScratchFolder folder;
    const std::string path = folder.file("grey.png");
    writeRaw<uint8_t>(path, 2, 1, 2, OIIO::TypeDesc::UINT8, {90, 255, 200, 128});
    const standin::Image image = readImageFile(path);
    const uint8_t expected[2][4] = {{255, 90, 90, 90}, {128, 200, 200, 200}};
    for (int x = 0; x < 2; ++x) {
        EXPECT_TRUE(std::equal(expected[x], expected[x] + 4, image.pixel(x, 0))) << x;
    }
}

TEST(ImageFile, SixteenBitConvertsToEightBit) {
    test::ScratchFolder folder;
    const std::string path = folder.file("deep.png");
    writeRaw<uint16_t>(path, 1, 1, 4, OIIO::TypeDesc::UINT16, {0xFFFF, 0x8080, 0x0000, 0xFFFF});
    const standin::Image image = readImageFile(path);
    const uint8_t expected[4] = {255, 255, 128, 0};  // alpha, red, green, blue
    EXPECT_TRUE(std::equal(expected, expected + 4, image.pixel(0, 0)));
}

TEST(ImageFile, FormatsWithoutAlphaGetThreeChannels) {
    test::ScratchFolder folder;
    const std::string path = folder.file("picture.jpg");
    writeImageFile(path, path, test::testImage(8, 8));
    auto input = OIIO::ImageInput::open(path);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->spec_dimensions(0).nchannels, 3);
    EXPECT_EQ(readImageFile(path).pixel(3, 3)[0], 255);
}

TEST(ImageFile, FormatComesFromTheTargetName) {
    // The temporary file's name does not decide the format.
    test::ScratchFolder folder;
    const std::string target = folder.file("final.tif");
    const std::string temporary = folder.file("final.tmp");
    writeImageFile(target, temporary, test::testImage(4, 4));
    auto input = OIIO::ImageInput::open(temporary);
    ASSERT_TRUE(input);
    EXPECT_STREQ(input->format_name(), "tiff");
}

TEST(ImageFile, UnreadableFilesAreUsageErrors) {
    test::ScratchFolder folder;
    EXPECT_THROW(readImageFile(folder.file("missing.png")), UsageError);
    EXPECT_THROW(readImageSize(folder.file("missing.png")), UsageError);
    EXPECT_FALSE(canWriteImageFormat("image.unknownformat"));
    EXPECT_TRUE(canWriteImageFormat("image.exr"));
}

}  // namespace
}  // namespace vozezuva::cli
