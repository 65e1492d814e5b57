// A plate at 1/N resolution, as a host's preview renders: every channel of
// every part reduced by an N x N box filter over the pixels each box holds
// (boxes at the right and bottom edges are smaller). Integer pixels are rounded
// to nearest, (sum + count / 2) / count, the rule of the 8-bit image, so 8-bit
// plates reduce to the same bytes as before; half and float pixels take the
// mean. The data window's origin is divided by N (rounded down) and both
// windows' sizes rounded up.
#pragma once

#include <cstdint>

#include "cli/plates/plate.h"

namespace vozezuva::cli::plates {

void downsamplePlate(Plate &plate, int32_t factor, int threads = 0);

}  // namespace vozezuva::cli::plates
