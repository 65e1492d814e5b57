#include "render/pixel_lanes.h"

namespace vozezuva::render {

#if VOZEZUVA_PIXEL_LANES
namespace lanes {

constexpr NoiseWords kNoiseWords = {broadcast<U32>(kLcgMultiplier), broadcast<U32>(kLcgIncrement),
                                    broadcast<U32>(0x7FFFu), broadcast<U32>(0x7FFF0000u),
                                    broadcast<U32>(0x40000000u)};

}  // namespace lanes
#endif

bool pixelGroupsAvailable() {
#if VOZEZUVA_PIXEL_LANES
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}  // namespace vozezuva::render
