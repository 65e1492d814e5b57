// A plate as a compositor reads it: every part of the file, its pixels in the
// pixel type the file holds, its channel names, data and display windows and
// metadata, and what its values mean (colour space, associated alpha). The
// first part is the one the module renders; its channels are held as red,
// green, blue, alpha (when there is one) and then every other channel, so the
// frame loops always find the colour at channels 0 to 2.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "standin/image.h"
#include "cli/io/image_header.h"

namespace vozezuva::cli::plates {

enum class AlphaMeaning { Reported, Associated, Unassociated };

// How to read a plate where the file's own word is not taken.
struct PlateReading {
    std::string colorSpace;  // empty: as the file reports it
    AlphaMeaning alpha = AlphaMeaning::Reported;
};

struct Plate {
    OIIO::ImageBuf image;               // the first part, reordered as above
    cli::ImageHeader fileHeader;           // the first part's header as the file has it
    std::vector<OIIO::ImageBuf> otherParts;  // further parts (EXR parts, TIFF pages), untouched
    std::string formatName;             // the reader's name: "png", "openexr", "tiff", ...
    std::string colorSpace;             // a name of the colour configuration
    bool hasAlpha = false;              // channel 3 is alpha
    bool associatedAlpha = false;       // colour is premultiplied by alpha
    bool grey = false;                  // the file had one colour channel (now R, G and B)
    std::vector<std::string> warnings;  // one line each, for the user

    // The channel count after colour and alpha: 3 or 4.
    int moduleChannels() const { return hasAlpha ? 4 : 3; }
};

// Reads every part of the file. Throws UsageError naming the file, or the
// option, when it cannot be read or `reading` names an unknown colour space.
Plate readPlate(const std::string &path, const PlateReading &reading);

// The plate of parts already read from `path` (each an ImageBuf with the
// part's header and its pixels in the file's type, as readPlate reads them);
// `formatName` is the reader's ("png", "openexr"). Throws as readPlate does.
Plate plateFromParts(const std::string &path, std::vector<OIIO::ImageBuf> parts,
                     const std::string &formatName, const PlateReading &reading);

// The reader's name for files named like `path`, by its extension; empty when
// none is known.
std::string formatNameOf(const std::string &path);

// The built-in image as a plate: 8-bit, sRGB, unassociated alpha.
Plate plateFromImage(const standin::Image &image);

// True when the module sees exactly the file's bytes and its result bytes are
// the output: 8-bit values in the working encoding with unassociated alpha.
bool holdsModuleBytes(const Plate &plate);

}  // namespace vozezuva::cli::plates
