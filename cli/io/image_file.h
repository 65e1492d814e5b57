// Reading and writing image files as the host's 8-bit alpha, red, green, blue
// images. Whatever the file holds is converted to 8 bits per channel with no
// resampling and no colour management; grey files fill red, green and blue;
// files without alpha read as opaque. Alpha stays unassociated both ways: colour
// is neither premultiplied on the way in nor divided on the way out, so the bytes
// of an 8-bit RGBA file are exactly the bytes the plug-in sees.
#pragma once

#include <string>

#include "standin/image.h"

namespace vozezuva::cli {

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size of the image in `path`, from its header only. Throws UsageError
// naming the file and the reason when it cannot be read.
ImageSize readImageSize(const std::string &path);

// The first image of the file. Throws UsageError when it cannot be read.
standin::Image readImageFile(const std::string &path);

// True when the installed library can write files named like `path` (by its
// extension).
bool canWriteImageFormat(const std::string &path);

// Writes `image` to `writePath` in the format that `formatPath`'s extension
// names (the two differ while writing to a temporary file). Formats with alpha
// get four channels, the others red, green and blue. Throws RuntimeFailure.
void writeImageFile(const std::string &formatPath, const std::string &writePath,
                    const standin::Image &image);

}  // namespace vozezuva::cli
