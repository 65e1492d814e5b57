#include "render/pixel_lanes.h"

namespace vozezuva::render {

bool pixelGroupsAvailable() {
#if VOZEZUVA_PIXEL_LANES
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}  // namespace vozezuva::render
