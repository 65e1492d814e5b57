// One render through the pixel math alone, callable across a shared-library
// boundary: the frame set-up of the render driver, then the kernel of the noise
// type, either the eight-pixel groups (where the processor has them) or the plain
// one-pixel loops. Grain's smoothing between its passes leaves the grain image as
// it is.
//
// The same source is compiled into the test binary, against the render library
// as it ships, and into one shared library per optimisation level, each with its
// own copy of the render sources built at that level; the libraries export
// nothing else, so their copies never meet.
#pragma once

#include <cstdint>

#include "render/frame_setup.h"

namespace vozezuva::levels {

struct ProbeRequest {
    render::FrameInputs inputs;
    // Noise Animation Speed at time t: speedBase + speedSlope * t (a keyframed
    // ramp, read by the phase integral).
    double speedBase = 0.0;
    double speedSlope = 0.0;
    bool plainLoops = false;  // the one-pixel loops instead of the groups
    const uint8_t *input = nullptr;
    uint8_t *output = nullptr;
    int64_t rowBytes = 0;  // both images
    int32_t width = 0;
    int32_t height = 0;
};

enum ProbeResult : int32_t {
    kProbeRendered = 0,
    kProbeCopied = 1,   // nothing to do: the input was copied
    kProbeSkipped = 2,  // a noise type the renderer does not know
};

using ProbeRender = int32_t (*)(const ProbeRequest *request);

}  // namespace vozezuva::levels

extern "C" int32_t vozezuvaProbeRender(const vozezuva::levels::ProbeRequest *request);
