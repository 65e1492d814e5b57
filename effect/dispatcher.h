// The one dispatcher behind both entry points, and the one error boundary at the
// C edge: no exception ever crosses into the host.
#pragma once

#include "host/effect_host.h"

namespace vozezuva::effect {

// Sends a command to its handler. Unhandled commands (the number taken as
// unsigned) return 0 and change nothing.
HostError dispatchCommand(EffectCommand command, HostInput *in, HostOutput *out,
                          ParamRecord **params, bool fixedPointParams,
                          PixelWorld *output) noexcept;

}  // namespace vozezuva::effect
