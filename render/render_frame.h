// The render command: the one place in render/ that talks to the host. It reads
// the parameters and the frame's time through the host, fills a NoiseContext and
// runs exactly one kernel on the input and output images.
#pragma once

#include "host/effect_host.h"

namespace vozezuva::render {

// Command 11. The input image is the value part of parameter 0. Returns 0, the
// code of a failing host call (passed through unchanged), or 4 when there is no
// memory for the context. The context is freed on every path.
HostError renderFrame(const HostInput &in, HostOutput &out, ParamRecord **params,
                      bool fixedPointParams, PixelWorld &output);

// Parameter `id` at `time`, fetched from the host and handed back at once, as
// a 16.16 value times 2^-16.
double paramValueAt(const HostInput &in, int32_t id, int32_t time, int32_t timeStep,
                    uint32_t timeScale);

}  // namespace vozezuva::render
