// The controls the page builds, read from the records the plug-in declared at
// parameter set-up through the stand-in host: names, popup choices, valid and
// slider ranges, precision, the unit shown and the default. Nothing here knows
// the effect's parameters; a module that declared others would get its own
// controls.
//
//   [ { "id": 1, "name": "Noise", "kind": "popup", "choices": ["Uniform", ...],
//       "default": 1 },
//     { "id": 2, "name": "Hue", "kind": "slider", "unit": "percent",
//       "validMin": 0, "validMax": 1000, "sliderMin": 0, "sliderMax": 100,
//       "precision": 1, "default": 0 }, ... ]
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::cli::preview {

nlohmann::json controlsJson(const std::vector<ParamRecord> &declared);

}  // namespace vozezuva::cli::preview
