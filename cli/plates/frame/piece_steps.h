// The steps the frame loops take over a piece of a row (pixel_planes.h), one
// value or eight lanes at a time.
//
// Each step is a generic lambda step(lane, x) for the pixels x .. x + lanes - 1,
// where the type of `lane` (Lane of float or lanes::F32) says how many; the
// values come from the pure functions of plate_pixels.h in either form, so both
// runs give the same bits. The helpers below read and write a piece's arrays
// and the module's bytes in either form, and combine comparisons' results
// (bool for one value, a lane mask for eight).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cli/plates/colour/octave_curve.h"
#include "cli/plates/frame/plate_lanes.h"

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply (to the lane loops instantiated by the
// files that include this, too).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates {

template <class F>
[[gnu::always_inline]] inline F valuesAt(const float *values, int x) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return values[x];
    }
#if VOZEZUVA_PLATE_LANES
    else {
        return lanes::load(values + x);
    }
#endif
}

template <class F>
[[gnu::always_inline]] inline void putValues(float *values, int x, F value) {
    if constexpr (sizeof(F) == sizeof(float)) {
        values[x] = value;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::store(values + x, value);
    }
#endif
}

// Byte `index` (0 alpha, 1 red, 2 green, 3 blue) of the module pixels x ..,
// as floats.
template <class F>
[[gnu::always_inline]] inline F bytesAt(const uint8_t *pixels, int x, int index) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return static_cast<float>(pixels[4 * x + index]);
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 words;
        std::memcpy(&words, pixels + 4 * x, sizeof words);
        return __builtin_convertvector((words >> (8 * index)) & 0xFF, lanes::F32);
    }
#endif
}

// A comparison's result as flags of 0 or -1.
template <class Mask>
[[gnu::always_inline]] inline void putFlags(int32_t *flags, int x, Mask mask) {
    if constexpr (std::is_same_v<Mask, bool>) {
        flags[x] = mask ? -1 : 0;
    } else {
        std::memcpy(flags + x, &mask, sizeof mask);
    }
}

// A mask held in a float's bits (all set or none) as a comparison's result.
template <class F>
[[gnu::always_inline]] inline auto maskOfBits(F bits) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return bitsOfFloat(bits) != 0;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 mask;
        std::memcpy(&mask, &bits, sizeof mask);
        return mask;
    }
#endif
}

// Flags of 0 or -1 as a comparison's result.
template <class F>
[[gnu::always_inline]] inline auto flagsAt(const int32_t *flags, int x) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return flags[x] != 0;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 mask;
        std::memcpy(&mask, flags + x, sizeof mask);
        return mask;
    }
#endif
}

// a or b, a and b, and a and not b, for comparisons' results (bool for one
// value).
template <class Mask>
[[gnu::always_inline]] inline auto either(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 || b != 0;
    } else {
        return a | b;
    }
}

template <class Mask>
[[gnu::always_inline]] inline auto both(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 && b != 0;
    } else {
        return a & b;
    }
}

template <class Mask>
[[gnu::always_inline]] inline auto butNot(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 && b == 0;
    } else {
        return a & ~b;
    }
}

#if VOZEZUVA_PLATE_LANES
template <class Step>
[[gnu::target("avx2,f16c"), gnu::flatten]] int stepLanes(int count, const Step &step) {
    int x = 0;
    for (; x + lanes::kLanes <= count; x += lanes::kLanes) step(Lane<lanes::F32>{}, x);
    return x;
}
#endif

template <class Step>
void stepPiece(int count, Loops loops, const Step &step) {
    int x = 0;
#if VOZEZUVA_PLATE_LANES
    if (useLanes(loops)) x = stepLanes(count, step);
#endif
    for (; x < count; ++x) step(Lane<float>{}, x);
}

}  // namespace vozezuva::cli::plates
