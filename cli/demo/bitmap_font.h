// A 5 x 7 bitmap font for labels when no TrueType font can be used: capital
// letters (small letters are drawn as capitals), digits, and the few marks the
// contact sheet's labels hold; any other character is drawn as '?'.
#pragma once

#include <string>

#include "standin/image.h"

namespace vozezuva::cli {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Draws `text` in white with its top-left corner at (x, y), each font pixel
// `scale` x `scale` image pixels, one font pixel between letters; nothing is
// drawn beyond `maxWidth` or outside the image.
void drawBitmapText(standin::Image &image, int x, int y, int scale, int maxWidth,
                    const std::string &text);

}  // namespace vozezuva::cli
