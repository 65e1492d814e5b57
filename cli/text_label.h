// Text drawn into an image, for the labels of the contact sheet. The glyphs come
// from a TrueType font through OpenImageIO (DejaVu Sans, which Debian ships in
// fonts-dejavu-core).
#pragma once

#include <string>

#include "standin/image.h"

namespace vozezuva::cli {

// Draws `text` in white with its top-left corner near (x, y), `size` pixels
// high and at most `maxWidth` wide, over the opaque pixels already there. Returns false and sets `error`
// when no font can be used; the image is then unchanged.
bool drawLabel(standin::Image &image, int x, int y, int size, int maxWidth,
               const std::string &text, std::string &error);

}  // namespace vozezuva::cli
