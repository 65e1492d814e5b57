// Text drawn into an image, for the labels of the contact sheet. The glyphs come
// from a TrueType font through OpenImageIO (DejaVu Sans, which Debian ships in
// fonts-dejavu-core); where no font can be used, from the built-in bitmap font.
#pragma once

#include <string>

#include "standin/image.h"

namespace vozezuva::cli {

// Draws `text` in white with its top-left corner near (x, y), `size` pixels
// high and at most `maxWidth` wide, over the opaque pixels already there.
void drawLabel(standin::Image &image, int x, int y, int size, int maxWidth,
               const std::string &text);

}  // namespace vozezuva::cli
