// What a plate becomes in the output's format: the pixel type the format can
// hold, the colour space and alpha meaning its readers expect, and what of the
// channels, windows and parts it can carry. Whatever a format cannot hold is
// converted with a one-line warning, never silently:
//
// - pixel type: as asked (-d), else the plate's; a format without that type
//   gets the nearest it has that holds every value (uint8 in OpenEXR becomes
//   half), else its most precise one (float in PNG becomes uint16, warned);
// - colour: the same format and kind of pixel keeps the plate's colour space;
//   otherwise half and float files are linear and integer files sRGB (a PNG
//   rendered to OpenEXR is linear there), and the file is labelled so;
// - alpha: associated in OpenEXR, unassociated in PNG, TGA and the like, as the
//   plate had it in TIFF, DPX and other formats that can say either;
// - channels beyond colour and alpha, alpha itself, the display window and
//   further parts are dropped, with a warning, by formats that cannot hold them;
// - metadata (ICC profile, EXIF, orientation, resolution, timecode, comments)
//   is carried as it is and never applied to the values.
#pragma once

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

#include "cli/plates/output_settings.h"
#include "cli/io/image_header.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli::plates {

struct EncodedPlate {
    OIIO::ImageBuf image;                 // the first part as written (header and pixels)
    std::vector<cli::ImageHeader> headers;   // one header per part written, the first is image's
    std::vector<std::string> warnings;    // "out.png: PNG holds no float pixels; writing uint16"
};

// `plate` as rendered; `output` a writer (not yet opened) for `path`.
EncodedPlate encodeForOutput(const std::string &path, const OIIO::ImageOutput &output,
                             const Plate &plate, const OutputSettings &settings);

// The pixel type `format` (a writer's name: "png", "openexr") writes for
// `wanted`, and whether it holds every value of `wanted`.
struct HeldType {
    OIIO::TypeDesc type;
    bool exact = true;
};
HeldType heldPixelType(const std::string &format, OIIO::TypeDesc wanted);

}  // namespace vozezuva::cli::plates
