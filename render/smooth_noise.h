// The smooth-noise kinds (NoiseType 4 to 7): smooth fractal noise read from the
// lattice and added to hue, lightness and saturation.
//
// Determinism: the noise of a pixel is a pure function of its position in the
// layer at the current resolution (measured from the layer's centre, in lattice
// units of latticeScale per pixel), the lattice and the kind; not of the image
// window, the visiting order or the thread. The kinds differ only by their row
// in kSmoothNoiseKinds; the kernel's pixel loops are instantiated from the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernels.h"

namespace vozezuva::render {

enum class Interpolation { Bilinear, Smoothstep, BSpline };

struct SmoothNoiseKind {
    int32_t noiseType;
    Interpolation interpolation;
    int32_t octaves;
    bool rotated;  // sample at (x - y, x + y) instead of (x, y)
};

// The 2 x 2 interpolators read rotated coordinates, so that their cells lie at
// 45 degrees to the image; the B-spline reads the pixel's own axes.
inline constexpr SmoothNoiseKind kSmoothNoiseKinds[] = {
    {kBilinear3Octaves, Interpolation::Bilinear, 3, true},
    {kSmoothstep3Octaves, Interpolation::Smoothstep, 3, true},
    {kBSpline3Octaves, Interpolation::BSpline, 3, false},
    {kBSpline2Octaves, Interpolation::BSpline, 2, false},
};
static_assert(std::size(kSmoothNoiseKinds) == kBSpline2Octaves - kBilinear3Octaves + 1,
              "one row for each smooth-noise NoiseType");

// Each channel reads the noise at its own point, shifted by these lattice units
// before the octave sum scales the coordinates, so the three channels vary
// independently. Hue reads at the pixel's own point.
struct LatticeShift {
    float dx;
    float dy;
};
inline constexpr LatticeShift kLightnessShift{17.0f, -37.0f};
inline constexpr LatticeShift kSaturationShift{-43.0f, 27.0f};

// The row of a NoiseType, or null when it is not a smooth-noise type.
constexpr const SmoothNoiseKind *findSmoothNoiseKind(int32_t noiseType) {
    for (const SmoothNoiseKind &kind : kSmoothNoiseKinds)
        if (kind.noiseType == noiseType) return &kind;
    return nullptr;
}

// renderSmoothNoise (kernels.h) runs eight pixels at a time where the processor
// allows; this is the plain one-pixel loop it is checked against, byte for byte.
// The render driver does not call it.
int32_t renderSmoothNoisePlain(const NoiseContext &context, int32_t noiseType,
                               const ImageView &input, const ImageView &output);

}  // namespace vozezuva::render
