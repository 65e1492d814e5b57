#include "cli/io/image_file.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cli/cli_error.h"
#include "cli/plates/output_settings.h"

namespace vozezuva::cli {
namespace {

// Library messages may run over several lines; the command's errors are one.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// Without this hint the readers of formats with unassociated alpha (PNG, TGA,
// TIFF with unassociated extra samples) premultiply colour by alpha.
OIIO::ImageSpec readConfig() {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    return config;
}

std::unique_ptr<OIIO::ImageInput> openInput(const std::string &path) {
    const OIIO::ImageSpec config = readConfig();
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input) throw UsageError("cannot read image " + path + ": " + oneLine(OIIO::geterror()));
    return input;
}

}  // namespace

ImageSize readImageSize(const std::string &path) {
    auto input = openInput(path);
    const OIIO::ImageSpec header = input->spec_dimensions(0);
    return {header.width, header.height};
}

standin::Image readImageFile(const std::string &path) {
    auto input = openInput(path);
    const OIIO::ImageSpec header = input->spec_dimensions(0);
    const int channels = header.nchannels;
    if (header.width <= 0 || header.height <= 0 || channels <= 0) {
        throw UsageError("cannot read image " + path + ": it has no pixels");
    }
    std::vector<uint8_t> file(static_cast<std::size_t>(header.width) * header.height * channels);
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, file.data())) {
        throw UsageError("cannot read image " + path + ": " + oneLine(input->geterror()));
    }

    // Grey files (one channel, or grey and alpha) repeat the grey in red, green
    // and blue; an alpha channel is taken where the header names one, or as the
    // second of two and the fourth of four channels.
    int alpha = header.alpha_channel;
    if (alpha < 0 && (channels == 2 || channels == 4)) alpha = channels - 1;
    const bool grey = channels < 3;
    const int red = 0;
    const int green = grey ? 0 : 1;
    const int blue = grey ? 0 : 2;

    standin::Image image(header.width, header.height);
    for (int y = 0; y < header.height; ++y) {
        const uint8_t *source = file.data() + static_cast<std::size_t>(y) * header.width * channels;
        for (int x = 0; x < header.width; ++x, source += channels) {
            uint8_t *pixel = image.pixel(x, y);
            pixel[0] = alpha >= 0 ? source[alpha] : 255;
            pixel[1] = source[red];
            pixel[2] = source[green];
            pixel[3] = source[blue];
        }
    }
    return image;
}

bool canWriteImageFormat(const std::string &path) {
    return OIIO::ImageOutput::create(path) != nullptr;
}

void writeImageFile(const std::string &formatPath, const std::string &writePath,
                    const standin::Image &image) {
    auto output = OIIO::ImageOutput::create(formatPath);
    if (!output) {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(OIIO::geterror()));
    }
    const bool withAlpha = output->supports("alpha");
    const int channels = withAlpha ? 4 : 3;
    OIIO::ImageSpec header(image.width, image.height, channels, OIIO::TypeDesc::UINT8);
    if (withAlpha) {
        header.alpha_channel = 3;
        header.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (std::string(output->format_name()) == "png") {
        header.attribute("png:compressionLevel", plates::kPngDefaultLevel);
        header.attribute("png:filter", plates::kPngDefaultFilter);
    }

    std::vector<uint8_t> file(static_cast<std::size_t>(image.width) * image.height * channels);
    uint8_t *target = file.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, target += channels) {
            const uint8_t *pixel = image.pixel(x, y);
            target[0] = pixel[1];
            target[1] = pixel[2];
            target[2] = pixel[3];
            if (withAlpha) target[3] = pixel[0];
        }
    }
    if (!output->open(writePath, header) ||
        !output->write_image(OIIO::TypeDesc::UINT8, file.data()) || !output->close()) {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(output->geterror()));
    }
}

}  // namespace vozezuva::cli
