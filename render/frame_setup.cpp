#include "render/frame_setup.h"

#include <cmath>

#include "render/float_ops.h"
#include "render/kernels.h"

namespace vozezuva::render {
namespace {

constexpr double kFixedOne = 65536.0;     // 16.16: 0x10000 is 1.0
constexpr double kFullHue = 360.0;        // full strength: a whole turn of hue
constexpr double kPercent = 100.0;

// Keys of neighbouring phase steps are this far apart; the key range holds
// kKeyPeriod steps, after which the animation repeats.
constexpr int64_t kKeyDistance = 13793;
constexpr int64_t kKeyPeriod = 2664;
constexpr int64_t kKeyRange = kKeyDistance * kKeyPeriod;  // 36744552
static_assert(kKeyRange == 36744552);

constexpr float kLatticeStepF = 5898240.0f;    // 90.0 in 16.16
constexpr double kLatticeStepD = 5898240.0;
constexpr int64_t kLatticeSeedRange = 2123366400;  // 360 lattice steps
static_assert(kLatticeSeedRange == 360 * int64_t{kLatticeStep});

}  // namespace

bool NoiseAmounts::allZero() const {
    return hue == 0.0f && lightness == 0.0f && saturation == 0.0f;
}

Ratio effectiveRatio(Ratio ratio) { return ratio.den == 0 ? Ratio{1, 1} : ratio; }

double grainRadius(Ratio downsampleX, int32_t grainSize) {
    const Ratio r = effectiveRatio(downsampleX);
    const double factor = static_cast<double>(r.num) / static_cast<double>(r.den);
    return factor * static_cast<double>(grainSize) / kFixedOne;
}

NoiseAmounts noiseAmounts(const StrengthValues &values, bool fixedPointParams,
                          int32_t noiseType, double g) {
    double hue, lightness, saturation;
    if (fixedPointParams) {
        hue = values.hue * kFullHue / kFixedOne;
        lightness = values.lightness / kFixedOne;
        saturation = values.saturation / kFixedOne;
    } else {
        hue = values.hue / kPercent * kFullHue;
        lightness = values.lightness / kPercent;
        saturation = values.saturation / kPercent;
    }
    // Each strength is stored as f32 first; for Grain that f32 is widened again and
    // scaled, so the rounding must survive the optimiser (storedF32).
    NoiseAmounts amounts{storedF32(hue), storedF32(lightness), storedF32(saturation)};
    if (noiseType == kGrain) {
        // Grain bytes are centred on 127 and smoothed by the host: this brings a
        // grain byte step to the channel's unit, a little stronger for larger grain.
        const double f = (0.2 * g + 1.0) / 127.5;
        amounts.hue = storedF32(static_cast<double>(amounts.hue) * f);
        amounts.lightness = storedF32(static_cast<double>(amounts.lightness) * f);
        amounts.saturation = storedF32(static_cast<double>(amounts.saturation) * f);
    }
    return amounts;
}

int32_t frameStep(int32_t localTimeStep, int32_t timeStep) {
    if (localTimeStep > 0) return localTimeStep;
    if (timeStep > 0) return timeStep;
    return 0;
}

double integratePhase(int32_t currentTime, int32_t step, uint32_t timeScale,
                      const SpeedAt &speedAt) {
    // |n * step| <= |currentTime|, so neither product below can overflow.
    const int32_t n = currentTime / step;
    const int32_t rem = currentTime - n * step;
    double sum = speedAt(n * step) * (static_cast<double>(rem) / static_cast<double>(step));
    for (int32_t i = 0; i < n; ++i) sum = sum + speedAt(i * step);
    return static_cast<double>(step) * sum / static_cast<double>(timeScale);
}

std::array<uint32_t, 4> timeKeysForStep(int64_t step) {
    // 13793 * ((step + j) mod 2664) for j = -1 .. 2. Inside the 32-bit range this is
    // the same as reducing step * 13793 + j * 13793 modulo 36744552, which is how
    // the keys were first defined; reducing the step first keeps it exact for any
    // step.
    int64_t base = step % kKeyPeriod;
    if (base < 0) base += kKeyPeriod;
    std::array<uint32_t, 4> keys{};
    for (int j = 0; j < 4; ++j) {
        int64_t s = (base + j - 1) % kKeyPeriod;
        if (s < 0) s += kKeyPeriod;
        keys[static_cast<std::size_t>(j)] = static_cast<uint32_t>(s * kKeyDistance);
    }
    return keys;
}

PhaseSplit splitPhase(double phase) {
    if (!std::isfinite(phase)) phase = 0.0;
    // floor() is exact in double, and so is phase - floor(phase); inside the 32-bit
    // range this is the truncation minus one for negative non-whole phases.
    const double whole = std::floor(phase);
    const double reduced = std::fmod(whole, static_cast<double>(kKeyPeriod));
    const auto step = static_cast<int64_t>(reduced);  // |reduced| < 2664: defined
    PhaseSplit split{};
    split.fraction = storedF32(phase - whole);
    split.timeKeys = timeKeysForStep(step);
    split.step = std::fabs(whole) < 9.2e18 ? static_cast<int64_t>(whole) : step;
    return split;
}

LatticeMoment latticeMoment(int32_t speedValue) {
    const float a = static_cast<float>(speedValue) / kLatticeStepF;
    // Rounded down to a multiple of 90.0: at most 365 steps either way for any
    // int32, so the product fits in double exactly; the 32-bit truncation
    // saturates only for the lowest speeds, which no slider reaches.
    const int32_t w = truncToInt32(floorWhole(static_cast<double>(a)) * kLatticeStepD);
    int64_t seed = static_cast<int64_t>(w) % kLatticeSeedRange;
    if (seed < 0) seed += kLatticeSeedRange;
    const int64_t rest = static_cast<int64_t>(speedValue) - static_cast<int64_t>(w);
    return {static_cast<uint32_t>(seed), static_cast<float>(rest) / kLatticeStepF};
}

float latticeScale(double g) { return storedF32(1.0 / (g + g + 1.0)); }

FramePlan planFrame(const FrameInputs &inputs, const SpeedAt &speedAt, NoiseContext &context) {
    const double g = grainRadius(inputs.layer.downsampleX, inputs.grainSize);
    const NoiseAmounts amounts =
        noiseAmounts(inputs.strengths, inputs.fixedPointParams, inputs.noiseType, g);
    context.hueAmount = amounts.hue;
    context.lightnessAmount = amounts.lightness;
    context.saturationAmount = amounts.saturation;
    if (amounts.allZero()) return FramePlan::CopyInput;

    const int32_t step = frameStep(inputs.localTimeStep, inputs.timeStep);
    // A zero time scale gives no frame duration in seconds either.
    if (step <= 0 || inputs.timeScale == 0) return FramePlan::CopyInput;

    const double phase = integratePhase(inputs.currentTime, step, inputs.timeScale, speedAt);
    const PhaseSplit split = splitPhase(phase);
    context.phaseFraction = split.fraction;
    context.timeKeys = split.timeKeys;
    context.pixelSeed = kPixelSeed;
    context.layer = inputs.layer;

    if (inputs.noiseType < kUniform || inputs.noiseType > kBSpline2Octaves) return FramePlan::Skip;
    if (inputs.noiseType >= kBilinear3Octaves) {
        const LatticeMoment moment = latticeMoment(inputs.speedValue);
        buildLattice(moment.seed, kLatticeStep, moment.fraction, context.lattice);
        context.latticeScale = latticeScale(g);
    }
    return FramePlan::Render;
}

}  // namespace vozezuva::render
