#include "render/render_frame.h"

#include <cstring>
#include <memory>
#include <new>

#include "render/frame_setup.h"
#include "render/image_view.h"
#include "render/kernels.h"
#include "render/noise_context.h"

namespace vozezuva::render {
namespace {

// Parameter ids as the host passes them.
constexpr int kInputLayer = 0;
constexpr int kNoise = 1;
constexpr int kHue = 2;
constexpr int kLightness = 3;
constexpr int kSaturation = 4;
constexpr int kGrainSize = 5;
constexpr int kSpeed = 6;

constexpr double kFixedToUnit = 1.0 / 65536.0;  // 2^-16, exact

// What the host's smoothing operation is asked for: its own id and arguments.
constexpr int32_t kSmoothingMode = 1;
constexpr int32_t kSmoothingId = -2;
constexpr int32_t kSmoothingWeights[3] = {333, 666, 999};
constexpr int32_t kSmoothingLevel = 126;

ImageView viewOf(const PixelWorld &world) {
    return {world.pixels, static_cast<int64_t>(world.rowBytes), world.width, world.height};
}

StrengthValues strengthsOf(ParamRecord **params, bool fixedPointParams) {
    auto value = [&](int id) {
        return fixedPointParams ? static_cast<double>(params[id]->u.fixedSlider.value)
                                : params[id]->u.floatSlider.value;
    };
    return {value(kHue), value(kLightness), value(kSaturation)};
}

LayerGeometry geometryOf(const HostInput &in) {
    return {in.originX,
            in.originY,
            in.layerWidth,
            in.layerHeight,
            {in.downsampleX.num, in.downsampleX.den},
            {in.downsampleY.num, in.downsampleY.den}};
}

HostError copyInput(const HostInput &in, const PixelWorld &input, PixelWorld &output) {
    return in.utilities->copyImage(in.effectRef, &input, &output, nullptr, nullptr);
}

// Grain: the grain image goes into the output, the host smooths it in place, and
// the combine pass mixes it into the input's channels over it.
HostError renderGrain(const HostInput &in, HostOutput &out, const NoiseContext &context,
                      double g, const ImageView &input, PixelWorld &output) {
    const ImageView target = viewOf(output);
    HostError error = generateGrain(context, input, target);
    if (error != HOST_ERROR_NONE) return error;

    HostSmoothingOperation smooth = nullptr;
    error = in.utilities->findHostOperation(in.effectRef, in.quality, kSmoothingMode,
                                            kSmoothingId, &smooth);
    if (error != HOST_ERROR_NONE) return error;
    // A host that reports success but yields no operation cannot smooth: report
    // it as a missing host service rather than calling through null.
    if (smooth == nullptr) return HOST_ERROR_SUITE;
    error = smooth(const_cast<HostInput *>(&in), &out, g, kSmoothingWeights, kSmoothingLevel,
                   &output);
    if (error != HOST_ERROR_NONE) return error;

    return combineGrain(context, input, target);
}

}  // namespace

double paramValueAt(const HostInput &in, int32_t id, int32_t time, int32_t timeStep,
                    uint32_t timeScale) {
    ParamRecord record;
    std::memset(&record, 0, sizeof record);
    // Whatever the fetch reports, the record's value is what counts.
    in.fetchParam(in.effectRef, id, time, timeStep, timeScale, &record);
    const int32_t value = record.u.fixedSlider.value;
    in.returnParam(in.effectRef, &record);
    return static_cast<double>(value) * kFixedToUnit;
}

HostError renderFrame(const HostInput &in, HostOutput &out, ParamRecord **params,
                      bool fixedPointParams, PixelWorld &output) {
    // One block per render, freed on every path. Not cleared: each path reads
    // only what it set.
    std::unique_ptr<NoiseContext> context(new (std::nothrow) NoiseContext);
    if (!context) return HOST_ERROR_OUT_OF_MEMORY;

    FrameInputs inputs;
    inputs.fixedPointParams = fixedPointParams;
    inputs.noiseType = params[kNoise]->u.popup.value;
    inputs.strengths = strengthsOf(params, fixedPointParams);
    inputs.grainSize = params[kGrainSize]->u.fixedSlider.value;
    inputs.speedValue = params[kSpeed]->u.fixedSlider.value;
    inputs.currentTime = in.currentTime;
    inputs.timeStep = in.timeStep;
    inputs.localTimeStep = in.localTimeStep;
    inputs.timeScale = in.timeScale;
    inputs.layer = geometryOf(in);

    const SpeedAt speedAt = [&in](int32_t time) {
        return paramValueAt(in, kSpeed, time, 0, in.timeScale);
    };
    const PixelWorld &inputWorld = params[kInputLayer]->u.layer;

    switch (planFrame(inputs, speedAt, *context)) {
    case FramePlan::CopyInput:
        return copyInput(in, inputWorld, output);
    case FramePlan::Skip:
        return HOST_ERROR_NONE;
    case FramePlan::Render:
        break;
    }
    context->effectRef = in.effectRef;
    context->hostInput = &in;

    const ImageView input = viewOf(inputWorld);
    const ImageView target = viewOf(output);
    switch (inputs.noiseType) {
    case kUniform:
        return renderUniformNoise(*context, input, target);
    case kSquared:
        return renderSquaredNoise(*context, input, target);
    case kGrain:
        return renderGrain(in, out, *context,
                           grainRadius(inputs.layer.downsampleX, inputs.grainSize), input,
                           output);
    default:
        return renderSmoothNoise(*context, inputs.noiseType, input, target);
    }
}

}  // namespace vozezuva::render
