// The noise kernels the render driver dispatches to. Each reads the context and
// the input image and writes only the output image; each returns a 32-bit error
// code (always 0: nothing in the pixel math can fail).
#pragma once

#include <cstdint>

#include "image_view.h"
#include "noise_context.h"

namespace vozezuva::render {

// NoiseType values: the popup offers 1 to 3, the renderer accepts 4 to 7 too.
enum NoiseType : int32_t {
    kUniform = 1,
    kSquared = 2,
    kGrain = 3,
    kBilinear3Octaves = 4,
    kSmoothstep3Octaves = 5,
    kBSpline3Octaves = 6,
    kBSpline2Octaves = 7,
};

int32_t renderUniformNoise(const NoiseContext &context, const ImageView &input,
                           const ImageView &output);
int32_t renderSquaredNoise(const NoiseContext &context, const ImageView &input,
                           const ImageView &output);

// Grain: generateGrain writes the grain image into the output, the host smooths
// it in place, combineGrain mixes it into the input's channels over it.
int32_t generateGrain(const NoiseContext &context, const ImageView &input,
                      const ImageView &output);
int32_t combineGrain(const NoiseContext &context, const ImageView &input,
                     const ImageView &output);

// Smooth fractal noise for noiseType 4 to 7, read from context.lattice.
int32_t renderSmoothNoise(const NoiseContext &context, int32_t noiseType,
                          const ImageView &input, const ImageView &output);

// Fills the lattice for one moment of the smooth-noise animation.
void buildLattice(uint32_t seed, uint32_t step, float fraction, Lattice &lattice);

// Floor of a value inside the 32-bit signed range, as a double.
double floorWhole(double value);

}  // namespace vozezuva::render
