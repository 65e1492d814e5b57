// Image files in and out: the bytes of 8-bit files pass unchanged with their
// alpha unassociated, and other layouts convert as the command promises.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cli/cli_error.h"
#include "cli/io/image_header.h"
#include "cli/io/image_file.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/damaged_files.h"

namespace vozezuva::cli {
namespace {

// Writes raw interleaved channels with OpenImageIO itself, to make files in
// layouts the command never writes.
template <typename T>
void writeRaw(const std::string &path, int width, int height, int channels, OIIO::TypeDesc type,
              const std::vector<T> &data) {
    auto output = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(output);
    cli::ImageHeader header(width, height, channels, type);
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
    EXPECT_EQ(headerOf(*input).nchannels, 3);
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

TEST(ImageFile, OpaqueGifReadsOpaque) {
    // The GIF reader names an alpha channel one past its last channel; the
    // alpha is then the fourth of four channels.
    test::ScratchFolder folder;
    const std::string path = folder.file("red.gif");
    writeRaw<uint8_t>(path, 1, 1, 4, OIIO::TypeDesc::UINT8, {255, 0, 0, 255});
    const standin::Image image = readImageFile(path);
    const uint8_t expected[4] = {255, 255, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 4, image.pixel(0, 0)));
}

// Files that once overflowed a buffer, over-read one or let a library exception
// out: each is refused with a UsageError that names the file and the reason.
struct RefusedFile {
    const char *name;
    const char *file;
    std::function<void(const std::string &)> make;
    ReadLimits limits;
    std::vector<std::string> mentions;
};

void PrintTo(const RefusedFile &refused, std::ostream *out) { *out << refused.name; }

class RefusedImageFile : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedImageFile, HeaderAndPixelReadsBothRefuse) {
    const RefusedFile &refused = GetParam();
    test::ScratchFolder folder;
    const std::string path = folder.file(refused.file);
    refused.make(path);
    for (const bool pixels : {false, true}) {
        try {
            if (pixels) {
                readImage(path, refused.limits);
            } else {
                readImageHeader(path, refused.limits);
            }
            ADD_FAILURE() << "no error, pixels " << pixels;
        } catch (const UsageError &error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            for (const std::string &mention : refused.mentions) {
                EXPECT_NE(message.find(mention), std::string::npos) << message;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedImageFile,
    ::testing::Values(
        RefusedFile{"DdsVolumeOfTwo", "volume.dds",
                    [](const std::string &path) { test::writeDdsVolume(path, 1, 1, 2); }, {},
                    {"depth 2", "depth 1"}},
        RefusedFile{"DdsVolumeOfEight", "volume.dds",
                    [](const std::string &path) { test::writeDdsVolume(path, 4, 4, 8); }, {},
                    {"depth 8"}},
        RefusedFile{"HeaderAboveTheMemoryLimit", "lying.png",
                    [](const std::string &path) { test::writeLyingPng(path, 100000, 100000); },
                    {uint64_t{1} << 30}, {"100000 x 100000", "4 channels", "1.0 GiB", "--memory-limit"}},
        RefusedFile{"LibraryThrowsFromOpen", "overflow.gif", test::writeOverflowingGif, {},
                    {"image library failed"}}),
    [](const ::testing::TestParamInfo<RefusedFile> &info) { return info.param.name; });

TEST(ImageFile, FrameBytesSaturateInsteadOfWrapping) {
    cli::ImageHeader header(1 << 30, 1 << 30, 1 << 20, OIIO::TypeDesc::DOUBLE);
    EXPECT_EQ(frameBytes(header), UINT64_MAX);
    // 2 x 2 RGBA bytes, twice, and four images of 4 bytes a pixel.
    EXPECT_EQ(frameBytes(cli::ImageHeader(2, 2, 4, OIIO::TypeDesc::UINT8)), 2u * 16 + 4 * 16);
    // 2 x 2 RGBA halves, twice, the four images, and 3 floats a pixel of
    // working values for the way back.
    EXPECT_EQ(frameBytes(cli::ImageHeader(2, 2, 4, OIIO::TypeDesc::HALF)), 2u * 32 + 4 * 16 + 4 * 12);
}

}  // namespace
}  // namespace vozezuva::cli
