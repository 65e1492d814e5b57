// Reduction of an input to 1/N resolution, as a host does for a preview. Each
// output pixel is the mean of an N x N box of input pixels (the boxes at the
// right and bottom edges hold what is left), channel by channel, rounded half
// up. The bytes are averaged as they are: alpha is unassociated here, as
// everywhere in the host's images. The result is ceil(w / N) x ceil(h / N).
#pragma once

#include <cstdint>

#include "standin/image.h"

namespace vozezuva::cli {

standin::Image downsample(const standin::Image &image, int32_t factor);

}  // namespace vozezuva::cli
