#include "cli/preview/canvas_bytes.h"

namespace vozezuva::cli::preview {

std::string canvasBytes(const standin::Image &image) {
    std::string bytes(static_cast<std::size_t>(image.width) * image.height * 4, '\0');
    char *to = bytes.data();
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.pixel(0, y);
        for (int32_t x = 0; x < image.width; ++x, from += 4, to += 4) {
            to[0] = static_cast<char>(from[1]);
            to[1] = static_cast<char>(from[2]);
            to[2] = static_cast<char>(from[3]);
            to[3] = static_cast<char>(from[0]);
        }
    }
    return bytes;
}

}  // namespace vozezuva::cli::preview
