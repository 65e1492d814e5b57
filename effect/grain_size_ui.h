// Keeps "Grain Size" greyed out unless the noise type uses it.
#pragma once

#include "host/effect_host.h"

namespace vozezuva::effect {

// Commands 13 and 14: sends Grain Size's UI state through the host's Param Utils
// suite (disabled for Uniform and Squared, enabled for Grain and the smooth
// kinds) and asks the host to redraw the controls. Always 0, even when the suite
// fails; the failure is reported in returnMessage.
HostError updateGrainSizeUi(const HostInput &in, HostOutput &out, ParamRecord **params);

}  // namespace vozezuva::effect
