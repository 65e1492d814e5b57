// A contact sheet: tiles in a grid over an opaque dark background, each with its
// label in a band beneath it. Tiles with soft alpha are composited over the
// background (their alpha is unassociated), so the sheet itself is opaque.
#pragma once

#include <string>
#include <vector>

#include "standin/image.h"

namespace vozezuva::cli {

struct Tile {
    standin::Image image;
    std::string label;
};

// All tiles must have one size.
standin::Image contactSheet(const std::vector<Tile> &tiles, int columns);

}  // namespace vozezuva::cli
