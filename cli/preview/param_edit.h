// One change the page asks for, checked exactly as `render` checks the same
// value given as an option: the edit is written in the option's syntax
// ("--hue 12.5", "--lightness 0:0,24:50", "--noise 3") and that text goes
// through the command's own parsers and range checks, so the page can set
// nothing that `render` would refuse, and the copied command line reproduces
// what the page set.
//
//   { "id": 2, "value": 12.5 }                                  a constant
//   { "id": 3, "keys": [ { "frame": 0, "value": 0 },
//                        { "frame": 24, "value": 50 } ] }        keyframes
//   { "id": 1, "value": 3 }                                     the Noise choice
//
// Values are in the unit the control shows (percent for strengths). A change of
// Noise sends the parameter UI update command, as a host does, so that the
// plug-in greys Grain Size or not.
#pragma once

#include <nlohmann/json.hpp>

#include "cli/options/value_syntax.h"
#include "cli/session/effect_session.h"

namespace vozezuva::cli::preview {

// Throws UsageError naming the parameter, the value and what is allowed; the
// parameters are unchanged then.
void applyEdit(EffectSession &session, const nlohmann::json &edit, const FrameRate &rate);

}  // namespace vozezuva::cli::preview
