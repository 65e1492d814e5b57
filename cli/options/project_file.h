// The project file of --params and --save-params: the effect's seven parameters
// as the host stores them (the input layer, which carries no value here, then
// the six declared ones: popup choice, raw 16.16 integers for fixed sliders,
// doubles for floating sliders, each a constant or keyframes at host times), the
// variant they belong to and the time base that the key times count in.
//
//   { "format": "vozezuva-project", "version": 1,
//     "variant": "fixed", "matchName": "VARE Vozezuva",
//     "timeScale": 24, "frameStep": 1,
//     "parameters": [
//       { "id": 0, "name": "Layer", "type": "layer" },
//       { "id": 1, "name": "Noise", "type": "popup", "value": 3 },
//       { "id": 2, "name": "Hue", "type": "fixed slider", "value": 6554 },
//       { "id": 6, "name": "Noise Animation Speed", "type": "fixed slider",
//         "keyframes": [ { "time": 0, "value": 1572864 }, { "time": 48, "value": 0 } ] } ] }
//
// Parameters left out keep their defaults. Loading checks the whole file before
// anything is applied and names the file, the parameter and what is allowed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options/value_syntax.h"
#include "host/effect_host.h"
#include "standin/param_store.h"

namespace vozezuva::cli {

struct ProjectParam {
    int32_t id = 0;
    std::string type;  // as the file names it; empty when it does not
    bool animated = false;
    std::vector<standin::Keyframe> keys;  // one key at time 0 for a constant
};

struct ProjectFile {
    std::string variant;  // "fixed" or "float"
    FrameRate rate;
    std::vector<ProjectParam> params;
};

// Reads and checks the file's shape. Throws UsageError.
ProjectFile readProjectFile(const std::string &path);
// The same for the file's text; `path` names the file in messages.
ProjectFile parseProjectText(const std::string &text, const std::string &path);

// Checks every value against the declared records and sets them, key times
// moved from the file's time base to `rate`'s (same seconds, rounded to the
// nearest time unit). Throws UsageError and then sets nothing.
void applyProjectFile(const ProjectFile &project, const std::string &path,
                      const std::vector<ParamRecord> &declared, const FrameRate &rate,
                      standin::ParamStore &params);

// The file's text for the instance's current parameters.
std::string projectFileText(const std::string &variant, const std::string &matchName,
                            const FrameRate &rate, const std::vector<ParamRecord> &declared,
                            const standin::ParamStore &params);

}  // namespace vozezuva::cli
