// How the render driver turns parameter values and the frame's time into a
// NoiseContext. Everything here is a pure function of its arguments, so the exact
// f32 bits of amounts, keys and fractions can be checked without a host; the one
// host dependency, reading Noise Animation Speed at a given time, comes in as a
// callable.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "render/noise_context.h"

namespace vozezuva::render {

// The three strengths as the host stores them: raw 16.16 integers (widened to
// double) for the fixed-point variant, percentages for the floating variant.
struct StrengthValues {
    double hue = 0.0;
    double lightness = 0.0;
    double saturation = 0.0;
};

struct NoiseAmounts {
    float hue;
    float lightness;
    float saturation;
    bool allZero() const;  // a NaN counts as not zero
};

// A downsample factor with a zero denominator is read as full resolution (1/1):
// the factor is meaningless then, and dividing by it is not an option.
Ratio effectiveRatio(Ratio ratio);

// Grain radius g at the current resolution: (num / den) * grainSize / 65536, with
// grainSize the 16.16 Grain Size value.
double grainRadius(Ratio downsampleX, int32_t grainSize);

// Strengths scaled to full strength 360 degrees / 1.0, and for Grain by
// (0.2 g + 1) / 127.5.
NoiseAmounts noiseAmounts(const StrengthValues &values, bool fixedPointParams,
                          int32_t noiseType, double grainRadius);

// The duration of one frame: localTimeStep when positive, else timeStep when
// positive, else 0 (no frame duration).
int32_t frameStep(int32_t localTimeStep, int32_t timeStep);

// Noise Animation Speed at a time (16.16 value times 2^-16).
using SpeedAt = std::function<double(int32_t time)>;

// The noise phase: the speed integrated over the frames from time 0 to
// currentTime, in speed x seconds. The speed is read at the start of the current
// frame (for the part of it that has passed) and then once at the start of every
// whole frame before it, in frame order. Needs step > 0 and timeScale > 0.
double integratePhase(int32_t currentTime, int32_t step, uint32_t timeScale,
                      const SpeedAt &speedAt);

// The whole step k below the phase, the fraction p - k (as f32, which may round
// up to 1.0) and the four time keys of steps k-1 .. k+2. For any finite phase the
// keys are 13793 * ((k + j) mod 2664); a phase that is not finite counts as 0.
struct PhaseSplit {
    int64_t step;
    float fraction;
    std::array<uint32_t, 4> timeKeys;
};
PhaseSplit splitPhase(double phase);
std::array<uint32_t, 4> timeKeysForStep(int64_t step);

// Seed and fraction of the smooth-noise lattice for the speed value (16.16) the
// host passes with the render: the value rounded down to a multiple of 90.0 and
// what is left over, in units of 90.0.
struct LatticeMoment {
    uint32_t seed;
    float fraction;
};
LatticeMoment latticeMoment(int32_t speedValue);
inline constexpr uint32_t kLatticeStep = 0x5A0000;  // 90.0 in 16.16

// Lattice units per pixel: 1 / (2g + 1).
float latticeScale(double grainRadius);

// Everything of one render that does not touch pixels.
struct FrameInputs {
    bool fixedPointParams = false;
    int32_t noiseType = 1;
    StrengthValues strengths;
    int32_t grainSize = 0x10000;  // 16.16
    int32_t speedValue = 0;       // 16.16, parameter 6 as passed with the render
    int32_t currentTime = 0;
    int32_t timeStep = 0;
    int32_t localTimeStep = 0;
    uint32_t timeScale = 0;
    LayerGeometry layer;
};

enum class FramePlan {
    CopyInput,  // nothing to do: the output is a copy of the input
    Skip,       // a NoiseType the renderer does not know: the output is not written
    Render,     // the context is filled: run the kernel of the noise type
};

// Fills the context as the render driver does (the lattice too, for the smooth
// kinds) and says what the render does with it. `speedAt` is called only when the
// frame is rendered.
FramePlan planFrame(const FrameInputs &inputs, const SpeedAt &speedAt, NoiseContext &context);

}  // namespace vozezuva::render
