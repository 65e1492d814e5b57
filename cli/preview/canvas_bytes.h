// Frames travel to the page as raw bytes in the order a canvas takes them: red,
// green, blue, alpha, rows packed top to bottom. Nothing is compressed or
// premultiplied, so the page receives exactly the bytes the plug-in wrote, only
// reordered from the host's alpha, red, green, blue. On the loopback interface
// moving 8 MB costs less than compressing it would.
#pragma once

#include <string>

#include "standin/image.h"

namespace vozezuva::cli::preview {

std::string canvasBytes(const standin::Image &image);

}  // namespace vozezuva::cli::preview
