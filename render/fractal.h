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
// computed as powers; the first octave is already scaled once.
template <typename Lookup, bool kRotated>
inline float fractalSum(float x, float y, int32_t octaves, const Lattice &lattice) {
    if (octaves < 1) return 0.0f;
    float a = kRotated ? x - y : x;
    float b = kRotated ? x + y : y;
    float amplitude = kFirstOctaveWeight;
    float sum = 0.0f;
    for (int32_t octave = 0; octave < octaves; ++octave) {
        a = a * kOctaveScale;
        b = b * kOctaveScale;
        sum = sum + Lookup::at(a, b, lattice) * amplitude;
        amplitude = amplitude * kOctaveWeight;
    }
    return sum;
}

float fractalBilinear(float x, float y, int32_t octaves, const Lattice &lattice);
float fractalSmoothstep(float x, float y, int32_t octaves, const Lattice &lattice);
float fractalBSpline(float x, float y, int32_t octaves, const Lattice &lattice);

}  // namespace vozezuva::render
