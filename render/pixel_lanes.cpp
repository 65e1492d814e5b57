/*
 * Builds the table of generator numbers and bit masks for the lane draws at compile time, and
 * reports whether the CPU can run the eight-pixel groups.
 */
#include "render/pixel_lanes.h"

namespace vozezuva::render {

#if VOZEZUVA_PIXEL_LANES
namespace lanes {

constexpr NoiseWords noiseWords() {
    NoiseWords words{};
    words.lcgMultiplier = broadcast<U32>(kLcgMultiplier);
    words.lcgIncrement = broadcast<U32>(kLcgIncrement);
    for (int n = 0; n <= kMaxStreamSteps; ++n) {
        words.stepsMultiplier[n] = broadcast<U32>(lcgStepsMultiplier(n));
        words.stepsIncrement[n] = broadcast<U32>(lcgStepsIncrement(n));
        words.numeratorMultiplier[n] = broadcast<U32>(2u * lcgStepsMultiplier(n));
        // The added 2^31 flips the doubled state's top bit: a read of 0 becomes -16384, and 16384
        // becomes 0.
        words.numeratorIncrement[n] = broadcast<U32>(2u * lcgStepsIncrement(n) + 0x80000000u);
        words.readIncrement[n] = broadcast<U32>(2u * lcgStepsIncrement(n));
    }
    words.readBits = broadcast<U32>(0x7FFFu);
    words.exponentOfTwo = broadcast<U32>(0x40000000u);
    return words;
}

// Takes external linkage from the header's extern declaration; constexpr alone would keep it local
// to this file.
constexpr NoiseWords kNoiseWords = noiseWords();

}  // namespace lanes
#endif

bool pixelGroupsAvailable() {
#if VOZEZUVA_PIXEL_LANES
    // Queried on the first call only, then reused.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}  // namespace vozezuva::render
