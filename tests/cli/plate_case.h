// Small plates made with OpenImageIO in every kind compositors hand around, and
// a render of them through the deep-plate pipeline with the real module.
#pragma once

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/typedesc.h>

#include <map>
#include <string>
#include <vector>

#include "cli/plates/frame/module_frame.h"
#include "cli/io/image_header.h"
#include "cli/plates/output_settings.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli::test {

struct PlateCase {
    const char *name;
    const char *extension;
    OIIO::TypeDesc type;
    bool grey = false;
    bool alpha = false;
    bool associated = false;     // colour premultiplied by alpha in the file
    bool dataWindow = false;     // a data window inside a larger display window
    bool extraChannel = false;   // a depth channel Z beside colour and alpha
    bool secondPart = false;     // a second part (OpenEXR) or page (TIFF)
    bool layer = false;          // colour and alpha named diffuse.R ... diffuse.A
};

// The display window is 20 x 12; a data window is 12 x 8 at (5, 3) of it.
constexpr int kPlateWidth = 20;
constexpr int kPlateHeight = 12;

// Writes the plate. Colour varies over the image, alpha steps through 0, 0.25,
// 0.5, 0.75 and 1, and for half and float plates pixel (1, 1) of the data
// window holds 4.0 (a highlight) and pixel (2, 1) -0.1.
void writePlate(const std::string &path, const PlateCase &plate);

// Strengths in percent by option name: {"--lightness", 10}.
using Strengths = std::map<std::string, double>;

struct PlateRendered {
    std::vector<std::string> warnings;
};

// Reads `input`, renders frame 0 with the float variant and the given
// strengths, and writes `output`; the plate's windows give the layer and
// origin, as the command does.
PlateRendered renderPlate(const std::string &input, const std::string &output,
                          const Strengths &strengths,
                          plates::ResultDepth depth = plates::ResultDepth::Plate,
                          const plates::OutputSettings &settings = {},
                          const plates::PlateReading &reading = {});

// The header of a part of the file, and how many parts it has.
cli::ImageHeader headerOf(const std::string &path, int part = 0);
// The header of an image in memory or an open file, beside the one of a file on disk.
using cli::headerOf;
int partsOf(const std::string &path);

// The file's part as OpenImageIO reads it, in float.
OIIO::ImageBuf readFloat(const std::string &path, int part = 0);

}  // namespace vozezuva::cli::test
