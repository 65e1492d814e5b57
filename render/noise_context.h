// The per-render block that the render driver fills and every kernel reads.
//
// One heap block per render, owned by the driver and freed before the render
// returns; kernels only read it. It is not cleared: fields that a path does not
// set are never read on that path (latticeScale and lattice are set only for the
// smooth-noise types 4 to 7).
#pragma once

#include <array>
#include <cstdint>

namespace vozezuva::render {

inline constexpr int kLatticeSide = 64;
using Lattice = std::array<float, kLatticeSide * kLatticeSide>;

// A downsample factor: the image is rendered at num / den of full resolution.
struct Ratio {
    int32_t num = 1;
    uint32_t den = 1;
};

// Where the images lie within the layer. Copied from the host's input record by
// the driver so that the pixel math needs no host types.
struct LayerGeometry {
    int32_t originX = 0;  // position of the input image within the layer
    int32_t originY = 0;
    int32_t layerWidth = 0;  // full resolution
    int32_t layerHeight = 0;
    Ratio downsampleX;
    Ratio downsampleY;
};

struct NoiseContext {
    float hueAmount;         // degrees of hue per unit of noise (full strength 360)
    float saturationAmount;  // saturation per unit of noise (full strength 1.0)
    float lightnessAmount;   // lightness per unit of noise (full strength 1.0)
    std::array<uint32_t, 4> timeKeys;  // keys of the phase steps k-1, k, k+1, k+2
    uint32_t pixelSeed;      // always kPixelSeed
    float phaseFraction;     // the noise phase minus k, in [0, 1]
    float latticeScale;      // lattice units per pixel, 1 / (2g + 1)
    const void *effectRef;   // the host's reference of this render (opaque here)
    const void *hostInput;   // the host's input record of this render (opaque here)
    LayerGeometry layer;
    Lattice lattice;
};

inline constexpr uint32_t kPixelSeed = 1357;

}  // namespace vozezuva::render
