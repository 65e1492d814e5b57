// Where a plate sits in its layer. A compositor's file can hold a region of its
// layer: OpenEXR's data window inside its display window. The display window
// is the layer, and the data window's offset from it is the host's origin, so
// a cropped plate gets the noise of its place in the full frame. The host's
// originX is minus that offset: the module places a pixel at its column minus
// originX.
#pragma once

#include <cstdint>

#include "cli/plates/plate.h"
#include "cli/io/image_header.h"

namespace vozezuva::cli::plates {

struct PlateGeometry {
    int32_t layerWidth = 0;
    int32_t layerHeight = 0;
    int32_t originX = 0;
    int32_t originY = 0;
};

inline PlateGeometry plateGeometry(const Plate &plate) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    return {desc.full_width, desc.full_height, desc.full_x - desc.x, desc.full_y - desc.y};
}

}  // namespace vozezuva::cli::plates
