/*
 * Turns a rendered plate into the pixels and headers that a given writer can store.
 * encodeForOutput settles its choices in order: the pixel type, the channels to keep, then the
 * colour space, which depends on the type, and the alpha meaning, which depends on the channels.
 * It then copies the kept channels, converts them where needed and edits a copy of the resulting
 * header to match. The format tables drive the choices of type and alpha; a writer missing from
 * them gets the wanted type and the plate's own alpha meaning.
 */
#include "cli/plates/output_encoding.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/strutil.h>

#include <algorithm>
#include <array>
#include <map>

#include "cli/cli_error.h"
#include "cli/plates/colour/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

using OIIO::TypeDesc;

// The pixel types each writer holds, narrowest first. Formats not listed are
// given the type asked and write what their writer makes of it.
struct FormatTypes {
    const char *format;
    std::vector<TypeDesc> types;
};
const std::array<FormatTypes, 10> kFormatTypes = {{
    {"png", {TypeDesc::UINT8, TypeDesc::UINT16}},
    {"jpeg", {TypeDesc::UINT8}},
    {"targa", {TypeDesc::UINT8}},
    {"bmp", {TypeDesc::UINT8}},
    {"webp", {TypeDesc::UINT8}},
    {"gif", {TypeDesc::UINT8}},
    {"openexr", {TypeDesc::HALF, TypeDesc::FLOAT, TypeDesc::UINT32}},
    {"hdr", {TypeDesc::FLOAT}},
    {"dpx", {TypeDesc::UINT8, TypeDesc::UINT16, TypeDesc::HALF, TypeDesc::FLOAT}},
    {"tiff", {TypeDesc::UINT8, TypeDesc::UINT16, TypeDesc::UINT32, TypeDesc::HALF, TypeDesc::FLOAT}},
}};

// Formats whose alpha means one thing only; the others say which in the file.
const std::array<const char *, 1> kAssociatedFormats = {"openexr"};
const std::array<const char *, 6> kUnassociatedFormats = {"png", "targa", "bmp", "webp", "gif", "jpeg"};

template <typename List>
bool listed(const List &list, const std::string &format) {
    return std::any_of(list.begin(), list.end(), [&](const char *name) { return format == name; });
}

bool floating(TypeDesc type) {
    return type.basetype == TypeDesc::HALF || type.basetype == TypeDesc::FLOAT ||
           type.basetype == TypeDesc::DOUBLE;
}

// True when every value of `wanted` is a value of `held`.
bool holdsEvery(TypeDesc held, TypeDesc wanted) {
    if (held == wanted) return true;
    switch (wanted.basetype) {
    case TypeDesc::UINT8: return held != TypeDesc::INT8;
    // Half is left out: its 11 significant bits keep the 256 levels of uint8 apart but not the
    // 65536 of uint16, while float's 24 bits do. A uint16 plate for OpenEXR therefore passes over
    // half and becomes float.
    case TypeDesc::UINT16: return held == TypeDesc::UINT32 || held == TypeDesc::FLOAT || held == TypeDesc::DOUBLE;
    case TypeDesc::HALF: return held == TypeDesc::FLOAT || held == TypeDesc::DOUBLE;
    case TypeDesc::FLOAT: return held == TypeDesc::DOUBLE;
    default: return false;
    }
}

std::string formatLabel(const std::string &format) {
    static const std::map<std::string, std::string> labels = {
        {"openexr", "OpenEXR"}, {"targa", "TGA"}, {"jpeg", "JPEG"}, {"tiff", "TIFF"}};
    const auto found = labels.find(format);
    return found != labels.end() ? found->second : OIIO::Strutil::upper(format);
}

// Starting at the count of kept channels lists the dropped ones: R, G, B, A, Z from 4 gives "Z".
// The result is empty when `from` is at or past the end.
std::string joined(const std::vector<std::string> &names, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < names.size(); ++i) text += (text.empty() ? "" : ", ") + names[i];
    return text;
}

bool windowed(const cli::ImageHeader &desc) {
    return desc.x != desc.full_x || desc.y != desc.full_y || desc.width != desc.full_width ||
           desc.height != desc.full_height;
}

// Attributes that describe the input file's encoding rather than the image,
// and are wrong for any other file.
void forgetFileEncoding(cli::ImageHeader &desc) {
    for (const char *name : {"openexr:chunkCount", "oiio:subimages", "compression",
                             "tiff:Compression", "CompressionQuality", "tiff:RowsPerStrip",
                             "tiff:PhotometricInterpretation", "tiff:PlanarConfiguration"}) {
        desc.erase_attribute(name);
    }
}

}  // namespace

HeldType heldPixelType(const std::string &format, TypeDesc wanted) {
    const auto row = std::find_if(kFormatTypes.begin(), kFormatTypes.end(),
                                  [&](const FormatTypes &entry) { return format == entry.format; });
    if (row == kFormatTypes.end()) return {wanted, true};
    const std::vector<TypeDesc> &types = row->types;
    if (std::find(types.begin(), types.end(), wanted) != types.end()) return {wanted, true};
    // The first fit wins, so the order within a table row matters: uint8 in OpenEXR stops at half
    // although float would hold it too.
    for (TypeDesc type : types) {
        if (holdsEvery(type, wanted)) return {type, true};
    }
    return {types.back(), false};
}

// Throws RuntimeFailure when copying or converting the pixels fails, and UsageError for a
// compression that PNG does not have. The plate's own warnings are not copied into the result.
EncodedPlate encodeForOutput(const std::string &path, const OIIO::ImageOutput &output,
                             const Plate &plate, const OutputSettings &settings) {
    const OIIO::ImageBuf &image = plate.image;
    EncodedPlate encoded;
    const std::string format = output.format_name();
    const std::string label = formatLabel(format);
    const bool sameFormat = format == plate.formatName;
    const auto warn = [&](const std::string &text) { encoded.warnings.push_back(path + ": " + text); };
    const cli::ImageHeader &source = headerOf(image);

    const TypeDesc wanted = settings.pixelType.value_or(settings.defaultPixelType.value_or(source.format));
    const HeldType held = heldPixelType(format, wanted);
    // An exact substitute is reported when the type was asked for with -d and passes silently
    // otherwise: a uint8 plate becomes half in OpenEXR without a word, but -d uint8 warns.
    if (held.type != wanted && (!held.exact || settings.pixelType)) {
        warn(label + " holds no " + std::string(wanted.c_str()) + " pixels; writing " +
             held.type.c_str());
    }

    int keep = source.nchannels;
    // Colour sits at channels 0 to 2, alpha at 3 and the rest after, so cutting the list at `keep`
    // is enough. Cutting alpha cuts the further channels with it.
    if (plate.hasAlpha && !output.supports("alpha")) {
        keep = 3;
        warn(label + " holds no alpha; writing " +
             joined({source.channelnames.begin(), source.channelnames.begin() + 3}, 0) + " only");
    } else if (keep > plate.moduleChannels() && !output.supports("nchannels")) {
        keep = plate.moduleChannels();
        warn(label + " holds no further channels; dropping " + joined(source.channelnames, keep));
    }
    const bool alphaKept = plate.hasAlpha && keep > 3;

    // Integer and floating files differ in their default encoding, so a change of kind changes the
    // space: a uint16 TIFF written as float TIFF becomes linear, while one written as uint8 TIFF
    // keeps its space.
    const bool sameKind = floating(held.type) == floating(source.format);
    const std::string space = sameFormat && sameKind
                                  ? plate.colorSpace
                                  : (floating(held.type) ? linearSpace() : workingSpace());
    bool associated = plate.associatedAlpha;
    if (listed(kAssociatedFormats, format)) associated = true;
    if (listed(kUnassociatedFormats, format)) associated = false;
    associated = associated && alphaKept;
    const bool convertColour = !sameColorSpace(plate.colorSpace, space);
    const bool convertAlpha = alphaKept && associated != plate.associatedAlpha;

    // Conversions run in float so the file's pixel type is rounded to once.
    OIIO::ImageBuf &work = encoded.image;
    namespace IBA = OIIO::ImageBufAlgo;
    OIIO::ROI kept = image.roi();
    kept.chend = keep;
    // With no conversion to run, the copy keeps the plate's type. The change to held.type is not
    // made on these pixels but named in the header below, so the image may be float while
    // headers.front() says uint8.
    const TypeDesc workType = convertColour || convertAlpha ? TypeDesc::FLOAT : source.format;
    if (!IBA::copy(work, image, workType, kept)) {
        throw RuntimeFailure("cannot write " + path + ": " + work.geterror());
    }
    OIIO::ROI colour = work.roi();
    // Channels past alpha, such as depth, are data and must stay out of the colour and alpha
    // arithmetic.
    colour.chend = std::min(keep, 4);
    bool converted = true;
    // For premultiplied colour, colorconvert divides by alpha before the transform and multiplies
    // again after it. The pixels thus still have the plate's alpha meaning afterwards, which is
    // why the alpha change comes second. Once alpha is dropped, `work` has no channel to divide
    // by.
    if (convertColour) {
        converted = IBA::colorconvert(work, work, plate.colorSpace, space,
                                      plate.associatedAlpha && alphaKept, "", "", &colorConfig(),
                                      colour);
    }
    if (converted && convertAlpha) {
        converted = associated ? IBA::premult(work, work, colour) : IBA::unpremult(work, work, colour);
    }
    if (!converted) throw RuntimeFailure("cannot write " + path + ": " + work.geterror());

    cli::ImageHeader desc = headerOf(work);
    desc.set_format(held.type);
    if (sameFormat && !settings.pixelType && !plate.fileHeader.channelformats.empty()) {
        // Files whose channels differ in type (half colour, float depth) keep each channel's.
        desc.channelformats.clear();
        // Types are looked up by name because the plate may hold its channels in another order
        // than the file. A name the file lacks gets the held type.
        for (const std::string &name : desc.channelnames) {
            const int index = plate.fileHeader.channelindex(name);
            desc.channelformats.push_back(index >= 0 ? plate.fileHeader.channelformat(index) : held.type);
        }
    }
    if (settings.bitsPerSample != 0) {
        desc.attribute("oiio:BitsPerSample", settings.bitsPerSample);
    } else if (!(sameFormat && held.type == plate.fileHeader.format)) {
        // A bit depth carried over from the input describes the input's type. Left in place, the
        // 10 of a 10-bit file would label output of another type or format.
        desc.erase_attribute("oiio:BitsPerSample");
    }
    if (!sameFormat) forgetFileEncoding(desc);
    desc.erase_attribute("openexr:chunkCount");
    desc.erase_attribute("oiio:subimages");
    if (!settings.compression.empty()) {
        desc.erase_attribute("tiff:Compression");
        desc.attribute("compression", settings.compression);
    }
    if (settings.quality) desc.attribute("CompressionQuality", *settings.quality);
    // Level and filter are set even when neither was asked for, so PNG gets the defaults of
    // output_settings.h: level 1 with the Up filter.
    if (format == "png") {
        desc.attribute("png:compressionLevel", pngLevel("--compression", settings.compression));
        desc.attribute("png:filter", settings.pngFilter.value_or(kPngDefaultFilter));
    }
    desc.attribute("oiio:ColorSpace", space);
    desc.alpha_channel = alphaKept ? 3 : -1;
    if (alphaKept && !associated) {
        desc.attribute("oiio:UnassociatedAlpha", 1);
    } else {
        desc.erase_attribute("oiio:UnassociatedAlpha");
    }

    if (windowed(desc) && !output.supports("displaywindow")) {
        warn(label + " holds no display window; writing the " + std::to_string(desc.width) + " x " +
             std::to_string(desc.height) + " data window only");
        desc.full_x = desc.x;
        desc.full_y = desc.y;
        desc.full_width = desc.width;
        desc.full_height = desc.height;
    }
    const bool negative = desc.x < 0 || desc.y < 0;
    // This moves the image without touching its pixels. A writer with "origin" but not
    // "negativeorigin" keeps x = 16, while x = -16 sends both axes to 0.
    if ((desc.x != 0 || desc.y != 0) &&
        (!output.supports("origin") || (negative && !output.supports("negativeorigin")))) {
        desc.x = desc.y = desc.full_x = desc.full_y = 0;
    }
    // This header must go in first: headers[0] belongs to encoded.image and headers[i + 1] to
    // plate.otherParts[i].
    encoded.headers.push_back(desc);

    if (!plate.otherParts.empty()) {
        if (!output.supports("multiimage")) {
            warn(label + " holds one part; writing the first of " +
                 std::to_string(plate.otherParts.size() + 1));
        } else {
            // Further parts are not converted: their headers keep their own type and colour space,
            // and their pixels stay in the plate.
            for (const OIIO::ImageBuf &part : plate.otherParts) {
                cli::ImageHeader partHeader = headerOf(part);
                if (!sameFormat) forgetFileEncoding(partHeader);
                partHeader.erase_attribute("openexr:chunkCount");
                encoded.headers.push_back(partHeader);
            }
        }
    }
    return encoded;
}

}  // namespace vozezuva::cli::plates
