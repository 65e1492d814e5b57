#include "cli/io/image_file.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebufalgo.h>

#include <array>
#include <memory>

#include "cli/cli_error.h"
#include "cli/io/library_errors.h"
#include "cli/limits/memory_budget.h"
#include "cli/plates/output_settings.h"

namespace vozezuva::cli {
namespace {

// Without this hint the readers of formats with unassociated alpha (PNG, TGA,
// TIFF with unassociated extra samples) premultiply colour by alpha.
cli::ImageHeader readConfig() {
    cli::ImageHeader config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    return config;
}

std::unique_ptr<OIIO::ImageInput> openInput(const std::string &path) {
    const cli::ImageHeader config = readConfig();
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input) throw UsageError(path + ": cannot read the image: " + oneLine(OIIO::geterror()));
    return input;
}

// a * b, or the largest value when that overflows.
uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t saturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t filePixelBytes(const cli::ImageHeader &header) {
    uint64_t bytes = saturatingProduct(static_cast<uint64_t>(std::max(header.width, 0)),
                                       static_cast<uint64_t>(std::max(header.height, 0)));
    bytes = saturatingProduct(bytes, static_cast<uint64_t>(std::max(header.depth, 1)));
    bytes = saturatingProduct(bytes, static_cast<uint64_t>(std::max(header.nchannels, 0)));
    return saturatingProduct(bytes, header.format.size());
}

// The channel that holds alpha, or -1: the header's alpha channel when it is one
// of the channels (some readers name an index past the last one), else the
// second of two and the fourth of four channels.
int alphaChannel(const cli::ImageHeader &header) {
    const int channels = header.nchannels;
    if (header.alpha_channel >= 0 && header.alpha_channel < channels) return header.alpha_channel;
    return channels == 2 || channels == 4 ? channels - 1 : -1;
}

}  // namespace

uint64_t frameBytes(int width, int height) {
    // The host's input, its reduced copy, the output and the encoded file (at
    // most about the size of the raw pixels), 4 bytes a pixel each.
    const uint64_t pixels = saturatingProduct(static_cast<uint64_t>(std::max(width, 0)),
                                              static_cast<uint64_t>(std::max(height, 0)));
    return saturatingProduct(pixels, 4 * 4);
}

uint64_t frameBytes(const cli::ImageHeader &header) {
    // The file's pixels and their shuffled copy, then the host's images; a
    // plate deeper than 8 bits also keeps the sRGB values its module bytes were
    // quantised from, 3 floats a pixel, for adding the module's change back.
    uint64_t bytes = saturatingSum(saturatingProduct(filePixelBytes(header), 2),
                                   frameBytes(header.width, header.height));
    if (header.format.basetype != OIIO::TypeDesc::UINT8) {
        const uint64_t pixels = saturatingProduct(static_cast<uint64_t>(std::max(header.width, 0)),
                                                  static_cast<uint64_t>(std::max(header.height, 0)));
        bytes = saturatingSum(bytes, saturatingProduct(pixels, 3 * sizeof(float)));
    }
    return bytes;
}

void checkImageHeader(const std::string &path, const cli::ImageHeader &header,
                      const ReadLimits &limits) {
    if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) {
        throw UsageError(path + ": the image has no pixels (" + std::to_string(header.width) +
                         " x " + std::to_string(header.height) + ", " +
                         std::to_string(header.nchannels) + " channels)");
    }
    if (header.depth != 1) {
        throw UsageError(path + ": the image is a volume of depth " + std::to_string(header.depth) +
                         "; allowed flat images (depth 1)");
    }
    if (header.deep) {
        throw UsageError(path + ": the image holds deep data; allowed flat images");
    }
    const uint64_t needed = frameBytes(header);
    if (limits.memoryBytes != 0 && needed > limits.memoryBytes) {
        throw UsageError(path + ": " + std::to_string(header.width) + " x " +
                         std::to_string(header.height) + " pixels, " +
                         std::to_string(header.nchannels) + " channels of " +
                         header.format.c_str() + ": a frame needs " + byteText(needed) +
                         "; allowed at most " + byteText(limits.memoryBytes) +
                         " (--memory-limit)");
    }
}

cli::ImageHeader readImageHeader(const std::string &path, const ReadLimits &limits) {
    cli::ImageHeader header;
    containLibraryErrors(path, "cannot read the header", [&] {
        header = headerOf(*openInput(path));
    });
    checkImageHeader(path, header, limits);
    return header;
}

namespace {

// One part with every channel in one pixel type: the file's, or for files whose
// channels differ in type (half colour, float depth) the type the reader names
// for the whole part. Signed and double pixels (rare outside scientific files)
// are held as float, which every frame loop knows.
OIIO::ImageBuf readPart(OIIO::ImageInput &input, int part, const std::string &path,
                        const ReadLimits &limits, uint64_t &held) {
    const cli::ImageHeader header = headerOf(input);
    checkImageHeader(path, header, limits);
    cli::ImageHeader layout = header;
    layout.channelformats.clear();
    switch (layout.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::UINT32:
    case OIIO::TypeDesc::HALF:
    case OIIO::TypeDesc::FLOAT: break;
    default: layout.set_format(OIIO::TypeDesc::FLOAT);
    }
    held = saturatingSum(held, frameBytes(layout));
    if (limits.memoryBytes != 0 && held > limits.memoryBytes) {
        throw UsageError(path + ": its " + std::to_string(part + 1) + " parts need " +
                         byteText(held) + "; allowed at most " + byteText(limits.memoryBytes) +
                         " (--memory-limit)");
    }
    OIIO::ImageBuf image(layout);
    if (!input.read_image(part, 0, 0, header.nchannels, layout.format, image.localpixels())) {
        throw UsageError(path + ": cannot read the image: " + oneLine(input.geterror()));
    }
    return image;
}

}  // namespace

std::vector<OIIO::ImageBuf> readImageParts(const std::string &path, const ReadLimits &limits,
                                           std::string *formatName) {
    std::vector<OIIO::ImageBuf> parts;
    containLibraryErrors(path, "cannot read the image", [&] {
        auto input = openInput(path);
        if (formatName) *formatName = input->format_name();
        uint64_t held = 0;
        for (int part = 0; part == 0 || input->seek_subimage(part, 0); ++part) {
            parts.push_back(readPart(*input, part, path, limits, held));
        }
        (void)input->geterror();  // a failed seek past the last part is no error
    });
    return parts;
}

OIIO::ImageBuf readImage(const std::string &path, const ReadLimits &limits) {
    OIIO::ImageBuf image;
    containLibraryErrors(path, "cannot read the image", [&] {
        auto input = openInput(path);
        uint64_t held = 0;
        image = readPart(*input, 0, path, limits, held);
    });
    return image;
}

standin::Image toHostImage(const std::string &path, const OIIO::ImageBuf &image) {
    const cli::ImageHeader &header = headerOf(image);
    checkImageHeader(path, header, {});
    // Grey files (one channel, or grey and alpha) repeat the grey in red, green
    // and blue; a missing alpha is filled with 1 (255 in 8 bits).
    const bool grey = header.nchannels < 3;
    const std::array<int, 4> order = {alphaChannel(header), 0, grey ? 0 : 1, grey ? 0 : 2};
    const std::array<float, 4> fill = {1.0f, 0.0f, 0.0f, 0.0f};
    standin::Image host(header.width, header.height);
    containLibraryErrors(path, "cannot convert the image", [&] {
        OIIO::ImageBuf shuffled;
        if (!OIIO::ImageBufAlgo::channels(shuffled, image, 4, order, fill) ||
            !shuffled.get_pixels(shuffled.roi(), OIIO::TypeDesc::UINT8, host.pixel(0, 0), 4,
                                 host.rowBytes)) {
            throw UsageError(path + ": cannot convert the image: " + oneLine(shuffled.geterror()));
        }
    });
    return host;
}

ImageSize readImageSize(const std::string &path) {
    const cli::ImageHeader header = readImageHeader(path);
    return {header.width, header.height};
}

standin::Image readImageFile(const std::string &path) {
    return toHostImage(path, readImage(path));
}

bool canWriteImageFormat(const std::string &path) {
    return OIIO::ImageOutput::create(path) != nullptr;
}

namespace {

// The header and the interleaved pixels the writer of `output` gets.
struct Encoded {
    cli::ImageHeader header;
    std::vector<uint8_t> pixels;
};

Encoded filePixels(const OIIO::ImageOutput &output, const standin::Image &image) {
    const bool withAlpha = output.supports("alpha");
    const int channels = withAlpha ? 4 : 3;
    Encoded encoded;
    encoded.header = cli::ImageHeader(image.width, image.height, channels, OIIO::TypeDesc::UINT8);
    if (withAlpha) {
        encoded.header.alpha_channel = 3;
        encoded.header.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (std::string(output.format_name()) == "png") {
        encoded.header.attribute("png:compressionLevel", plates::kPngDefaultLevel);
        encoded.header.attribute("png:filter", plates::kPngDefaultFilter);
    }
    encoded.pixels.resize(static_cast<std::size_t>(image.width) * image.height * channels);
    uint8_t *target = encoded.pixels.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, target += channels) {
            const uint8_t *pixel = image.pixel(x, y);
            target[0] = pixel[1];
            target[1] = pixel[2];
            target[2] = pixel[3];
            if (withAlpha) target[3] = pixel[0];
        }
    }
    return encoded;
}

std::unique_ptr<OIIO::ImageOutput> createOutput(const std::string &formatPath) {
    auto output = OIIO::ImageOutput::create(formatPath);
    if (!output) {
        throw RuntimeFailure(formatPath + ": no writer for this format: " + oneLine(OIIO::geterror()));
    }
    return output;
}

void writeThrough(OIIO::ImageOutput &output, const std::string &formatPath,
                  const std::string &writePath, const standin::Image &image) {
    const Encoded encoded = filePixels(output, image);
    if (!output.open(writePath, encoded.header) ||
        !output.write_image(OIIO::TypeDesc::UINT8, encoded.pixels.data()) || !output.close()) {
        throw RuntimeFailure(formatPath + ": cannot encode the image: " + oneLine(output.geterror()));
    }
}

// Library exceptions while writing are the write's failure, not a usage error.
void containWriteErrors(const std::string &formatPath, const std::function<void()> &call) {
    try {
        containLibraryErrors(formatPath, "cannot encode the image", call);
    } catch (const UsageError &error) {
        throw RuntimeFailure(error.what());
    }
}

}  // namespace

bool encodeImage(const std::string &formatPath, const std::string &writePath,
                 OIIO::Filesystem::IOProxy &memory, const standin::Image &image) {
    bool inMemory = false;
    containWriteErrors(formatPath, [&] {
        auto output = createOutput(formatPath);
        inMemory = output->supports("ioproxy") != 0;
        if (inMemory && !output->set_ioproxy(&memory)) {
            throw RuntimeFailure(formatPath + ": cannot encode the image: " +
                                 oneLine(output->geterror()));
        }
        writeThrough(*output, formatPath, writePath, image);
    });
    return inMemory;
}

void writeImageFile(const std::string &formatPath, const std::string &writePath,
                    const standin::Image &image) {
    containWriteErrors(formatPath, [&] {
        auto output = createOutput(formatPath);
        writeThrough(*output, formatPath, writePath, image);
    });
}

}  // namespace vozezuva::cli
