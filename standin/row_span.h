// Rows [first, end) of an image: a band of a frame, the rows a smoothing makes.
#pragma once

#include <cstdint>

namespace vozezuva::standin {

struct RowSpan {
    int32_t first = 0;
    int32_t end = 0;
};

}  // namespace vozezuva::standin
