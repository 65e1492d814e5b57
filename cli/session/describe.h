// The describe command's report: what the host sees of the module and of one
// variant: both registrations, version and out flags after global set-up, the
// declared parameters (with Grain Size greyed or not for the current noise
// type), and the about text.
#pragma once

#include <string>

#include "cli/session/effect_session.h"

namespace vozezuva::cli {

// The session has been set up and its parameters set; this sends the
// parameter UI update and the about command.
std::string describeEffect(EffectSession &session);

}  // namespace vozezuva::cli
