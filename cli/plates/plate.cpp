/*
 * Builds a Plate from a file, from parts already read, or from a built-in image. readPlate opens
 * the file, reads its parts one by one and hands them to plateFromParts, which puts the first
 * part's channels in the plate's order and leaves the others as they are. The file's header is
 * kept apart from the reordered image's header, because alpha and colour space are judged from
 * what the file said. An unknown colour space is an error when the user named it, but only a
 * warning when the file did.
 */
#include "cli/plates/plate.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>

#include "cli/cli_error.h"
#include "cli/plates/channel_layout.h"
#include "cli/plates/colour/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

// Library messages may run over several lines; the command's errors are one.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A message made of nothing but line breaks and spaces is empty by now, so the error still
    // says something.
    return text.empty() ? "unknown error" : text;
}

// One part with every channel in one pixel type: the file's, or for files
// whose channels differ in type (half colour, float depth), the type the
// reader names for the whole part.
OIIO::ImageBuf readPart(OIIO::ImageInput &input, int part, const std::string &path) {
    cli::ImageHeader desc = headerOf(input);
    // These checks come before the buffer below is allocated from the same dimensions.
    if (desc.width <= 0 || desc.height <= 0 || desc.nchannels <= 0) {
        throw UsageError("cannot read image " + path + ": it has no pixels");
    }
    if (desc.depth > 1) {
        throw UsageError("cannot read image " + path + ": a volume of " +
                         std::to_string(desc.depth) + " slices; allowed flat images only");
    }
    desc.channelformats.clear();
    // The frame loops know unsigned integers, half and float; signed and double
    // pixels (rare outside scientific files) are held as float.
    switch (desc.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::UINT32:
    case OIIO::TypeDesc::HALF:
    case OIIO::TypeDesc::FLOAT: break;
    default: desc.set_format(OIIO::TypeDesc::FLOAT);
    }
    OIIO::ImageBuf buffer(desc);
    // The reader converts to desc.format while reading, so the type asked for here must be the one
    // the buffer was created with.
    if (!input.read_image(part, 0, 0, desc.nchannels, desc.format, buffer.localpixels())) {
        throw UsageError("cannot read image " + path + ": " + oneLine(input.geterror()));
    }
    return buffer;
}

std::string plateColorSpace(const cli::ImageHeader &desc, const PlateReading &reading,
                            const std::string &path, std::vector<std::string> &warnings) {
    // A space named by the user wins over the file's label. If it is unknown, the UsageError goes
    // through to the caller, unlike the one caught below.
    if (!reading.colorSpace.empty()) {
        return knownColorSpace(reading.colorSpace, "--colorspace " + reading.colorSpace);
    }
    const std::string reported = reportedColorSpace(desc);
    try {
        return knownColorSpace(reported, path);
    } catch (const UsageError &) {
        cli::ImageHeader unlabelled = desc;
        // With the label gone, reportedColorSpace falls back on the pixel type: linear for
        // floating pixels, the working space for integers.
        unlabelled.erase_attribute("oiio:ColorSpace");
        const std::string assumed = reportedColorSpace(unlabelled);
        warnings.push_back(path + ": the colour space " + reported +
                           " is not in the colour configuration; read as " + assumed +
                           " (--colorspace sets it)");
        return assumed;
    }
}

}  // namespace

Plate readPlate(const std::string &path, const PlateReading &reading) {
    // Without this hint the readers of formats with unassociated alpha (PNG,
    // TGA, TIFF with unassociated extra samples) premultiply colour by alpha.
    cli::ImageHeader config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
    if (!input) throw UsageError("cannot read image " + path + ": " + oneLine(OIIO::geterror()));
    std::vector<OIIO::ImageBuf> parts;
    // A newly opened file already stands at part 0, so seeking starts at part 1. The first seek
    // that fails ends the loop, which is how the number of parts is found.
    for (int part = 0; part == 0 || input->seek_subimage(part, 0); ++part) {
        parts.push_back(readPart(*input, part, path));
    }
    return plateFromParts(path, std::move(parts), input->format_name(), reading);
}

Plate plateFromParts(const std::string &path, std::vector<OIIO::ImageBuf> parts,
                     const std::string &formatName, const PlateReading &reading) {
    if (parts.empty()) throw UsageError("cannot read image " + path + ": it has no pixels");
    Plate plate;
    plate.formatName = formatName;
    // The header is copied before the buffer is moved from on the next line. Later steps read the
    // file's names, alpha index and attributes from this copy.
    plate.fileHeader = headerOf(parts.front());
    OIIO::ImageBuf first = std::move(parts.front());
    for (std::size_t part = 1; part < parts.size(); ++part) {
        plate.otherParts.push_back(std::move(parts[part]));
    }

    const cli::ImageHeader &desc = plate.fileHeader;
    const ChannelLayout layout = findChannelLayout(desc.channelnames, desc.alpha_channel, path);
    const std::vector<int> order = plateChannelOrder(layout);
    const std::vector<std::string> names = plateChannelNames(layout, desc.channelnames);
    // When order and names already match, the buffer is moved in and no pixels are copied. The
    // size test comes first so that order[c] stays within range in the loop.
    bool asIs = static_cast<int>(order.size()) == desc.nchannels && names == desc.channelnames;
    for (int c = 0; asIs && c < desc.nchannels; ++c) asIs = order[c] == c;
    if (asIs) {
        plate.image = std::move(first);
    } else if (!OIIO::ImageBufAlgo::channels(plate.image, first, static_cast<int>(order.size()),
                                             order, {}, names)) {
        throw UsageError("cannot read image " + path + ": " + oneLine(plate.image.geterror()));
    }
    plate.hasAlpha = layout.alpha >= 0;
    plate.grey = layout.grey;
    cli::ImageHeader &held = editableHeaderOf(plate.image);
    // The file's channel indices may not hold after reordering. Alpha is now at 3: a file stored
    // as A, B, G, R had it at 0. The depth index is cleared rather than translated.
    held.alpha_channel = plate.hasAlpha ? 3 : -1;
    held.z_channel = -1;

    switch (reading.alpha) {
    case AlphaMeaning::Reported:
        // OpenEXR's alpha is always associated; other readers say when theirs
        // is not (given the hint above).
        plate.associatedAlpha = plate.hasAlpha && !desc.get_int_attribute("oiio:UnassociatedAlpha", 0);
        break;
    case AlphaMeaning::Associated: plate.associatedAlpha = plate.hasAlpha; break;
    case AlphaMeaning::Unassociated: plate.associatedAlpha = false; break;
    }
    plate.colorSpace = plateColorSpace(desc, reading, path, plate.warnings);
    return plate;
}

std::string formatNameOf(const std::string &path) {
    // The reader is created but the file is not opened, so the path need not exist yet.
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create(path, false);
    return input ? input->format_name() : "";
}

// formatName stays empty and so does not match a writer's name such as "png". encodeForOutput
// therefore picks the colour space from the output's pixel type.
Plate plateFromImage(const standin::Image &image) {
    Plate plate;
    cli::ImageHeader desc(image.width, image.height, 4, OIIO::TypeDesc::UINT8);
    desc.alpha_channel = 3;
    desc.attribute("oiio:UnassociatedAlpha", 1);
    desc.attribute("oiio:ColorSpace", workingSpace());
    plate.fileHeader = desc;
    plate.image.reset(desc);
    auto *target = static_cast<uint8_t *>(plate.image.localpixels());
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x, target += 4) {
            const uint8_t *pixel = image.pixel(x, y);
            // The source stores alpha first and the plate stores it last, so the bytes 255, 10,
            // 20, 30 become 10, 20, 30, 255.
            target[0] = pixel[1];
            target[1] = pixel[2];
            target[2] = pixel[3];
            target[3] = pixel[0];
        }
    }
    plate.colorSpace = workingSpace();
    plate.hasAlpha = true;
    return plate;
}

// A plate without alpha can pass too, since its associatedAlpha is false.
bool holdsModuleBytes(const Plate &plate) {
    return headerOf(plate.image).format == OIIO::TypeDesc::UINT8 && !plate.associatedAlpha &&
           sameColorSpace(plate.colorSpace, workingSpace());
}

}  // namespace vozezuva::cli::plates
