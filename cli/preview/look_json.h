// The look as the page shows it: each declared parameter's value or keyframes
// in the unit its control shows (percent for strengths, the plain number for the
// others, keys at frames), and whether the control is enabled, which is the UI
// state the plug-in last applied through the Param Utils suite (the declared
// flags until it has). An animated parameter also gives its value at the
// frame asked for ("current"), as the host reads it for a render there.
//
//   { "params": [ { "id": 1, "value": 3, "enabled": true },
//                 { "id": 2, "keys": [ { "frame": 0, "value": 0 },
//                                      { "frame": 24, "value": 50 } ],
//                   "current": 25, "enabled": true } ] }
#pragma once

#include <nlohmann/json.hpp>

#include "cli/options/value_syntax.h"
#include "standin/effect_instance.h"

namespace vozezuva::cli::preview {

nlohmann::json lookJson(const standin::EffectInstance &effect, const FrameRate &rate,
                        int32_t frame);

// True unless the plug-in's UI state greys the parameter out.
bool controlEnabled(const standin::EffectInstance &effect, const ParamRecord &declared);

}  // namespace vozezuva::cli::preview
