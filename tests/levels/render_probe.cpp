/*
 * Plans one frame, then runs the kernel of its noise type on buffers the caller owns. The plan
 * made by planFrame either ends the call early, with a copy of the input or with the output left
 * untouched, or lets the kernel run on the same context. Grain needs two passes in order, generate
 * before combine; a type without a case of its own goes to the smooth noise kernel.
 */
#include "render_probe.h"

#include <cstring>
#include <memory>

#include "render/kernel_reference.h"
#include "render/kernels.h"
#include "render/smooth_noise.h"

using namespace vozezuva::render;
using vozezuva::levels::ProbeRequest;

// Default visibility and C linkage let dlsym find this function by its plain name.
extern "C" __attribute__((visibility("default"))) int32_t vozezuvaProbeRender(
    const ProbeRequest *request) {
    const ProbeRequest &r = *request;
    const ImageView input{const_cast<uint8_t *>(r.input), r.rowBytes, r.width, r.height};
    const ImageView output{r.output, r.rowBytes, r.width, r.height};
    auto context = std::make_unique<NoiseContext>();
    const SpeedAt speedAt = [&r](int32_t time) {
        return r.speedBase + r.speedSlope * static_cast<double>(time);
    };
    switch (planFrame(r.inputs, speedAt, *context)) {
    case FramePlan::CopyInput:
        // Copies whole rows, including any padding beyond width.
        std::memcpy(r.output, r.input, static_cast<size_t>(r.rowBytes) * r.height);
        return vozezuva::levels::kProbeCopied;
    case FramePlan::Skip:
        return vozezuva::levels::kProbeSkipped;
    case FramePlan::Render:
        break;
    }
    const bool plain = r.plainLoops;
    switch (r.inputs.noiseType) {
    case kUniform:
        (plain ? renderUniformNoisePlain : renderUniformNoise)(*context, input, output);
        break;
    case kSquared:
        (plain ? renderSquaredNoisePlain : renderSquaredNoise)(*context, input, output);
        break;
    case kGrain:
        (plain ? generateGrainPlain : generateGrain)(*context, input, output);
        (plain ? combineGrainPlain : combineGrain)(*context, input, output);
        break;
    default:
        (plain ? renderSmoothNoisePlain : renderSmoothNoise)(*context, r.inputs.noiseType, input,
                                                             output);
        break;
    }
    return vozezuva::levels::kProbeRendered;
}
