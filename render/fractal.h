// Octave sums over the lattice: three octaves of smooth noise, each at 1.713
// times the scale of the one before and 0.693 times its weight, starting at
// weight 0.5. The bilinear and smoothstep sums sample at (x - y, x + y), the
// point turned by 45 degrees and scaled by sqrt(2), so their cells lie diagonally
// to the image; the B-spline sum samples at (x, y).
//
// One routine, fractalSum, with the lookup and the rotation as template
// parameters; the three named sums are its instances.
#pragma once

#include <cstdint>

#include "lattice_lookup.h"
#include "noise_context.h"

namespace vozezuva::render {

inline constexpr float kOctaveScale = 1.713f;   // lattice scale from one octave to the next
inline constexpr float kOctaveWeight = 0.693f;  // weight from one octave to the next
inline constexpr float kFirstOctaveWeight = 0.5f;

// Scale and weight are carried from octave to octave by f32 multiplications, not
// computed as powers; the first octave is already scaled once. Value is float, or
// the eight-lane vector of lattice_lanes.h, for which the same steps run lane by
// lane (lookupAt picks the lookup of the Lookup tag for the type).
// (Eight-lane vectors pass only between inlined functions: the ABI note about
// 32-byte vectors without AVX does not apply.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Lookup, bool kRotated, typename Value>
inline Value fractalSum(Value x, Value y, int32_t octaves, const Lattice &lattice) {
    Value sum{};  // 0 in every lane
    if (octaves < 1) return sum;
    Value a = x;
    Value b = y;
    if constexpr (kRotated) {
        a = x - y;
        b = x + y;
    }
    float amplitude = kFirstOctaveWeight;
    for (int32_t octave = 0; octave < octaves; ++octave) {
        a = a * kOctaveScale;
        b = b * kOctaveScale;
        sum = sum + lookupAt(Lookup{}, a, b, lattice) * amplitude;
        amplitude = amplitude * kOctaveWeight;
    }
    return sum;
}
#pragma GCC diagnostic pop

float fractalBilinear(float x, float y, int32_t octaves, const Lattice &lattice);
float fractalSmoothstep(float x, float y, int32_t octaves, const Lattice &lattice);
float fractalBSpline(float x, float y, int32_t octaves, const Lattice &lattice);

}  // namespace vozezuva::render
