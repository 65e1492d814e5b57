/*
 * Reports the effect's current parameter values as JSON, in declared order, for one frame. An
 * animated parameter gets its keys and the value at that frame, any other a single value, and
 * sliders are converted to the unit the user sees.
 */
#include "cli/preview/look_json.h"

#include <algorithm>
#include <limits>

#include "cli/options/effect_settings.h"

namespace vozezuva::cli::preview {

using nlohmann::json;

// The flags in the effect's UI state win over those declared at set-up, which serve only while
// uiState has no record for the id.
bool controlEnabled(const standin::EffectInstance &effect, const ParamRecord &declared) {
    const ParamRecord *applied = effect.uiState(declared.id);
    const int32_t uiFlags = applied != nullptr ? applied->uiFlags : declared.uiFlags;
    return (uiFlags & PARAM_UI_FLAG_DISABLED) == 0;
}

json lookJson(const standin::EffectInstance &effect, const FrameRate &rate, int32_t frame) {
    // Multiplied in 64 bits and clamped: frame 3,000,000 at step 1001 gives 3,003,000,000, which
    // becomes 2,147,483,647 instead of overflowing.
    const auto time = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(frame) * rate.step, std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max()));
    const standin::ParamStore &params = effect.params();
    json entries = json::array();
    for (const ParamRecord &declared : effect.declaredRecords()) {
        if (!params.has(declared.id)) continue;
        const bool popup = declared.type == PARAM_TYPE_POPUP;
        // A popup's stored value is its choice number and goes out unconverted.
        const SliderUnit unit = popup ? SliderUnit::Plain : unitOf(declared);
        const auto user = [&](double stored) {
            return popup ? stored : toUser(declared, unit, stored);
        };
        json entry = {{"id", declared.id}, {"enabled", controlEnabled(effect, declared)}};
        const std::vector<standin::Keyframe> &keys = params.keyframes(declared.id);
        if (params.isAnimated(declared.id)) {
            json keyList = json::array();
            for (const standin::Keyframe &key : keys) {
                // Keys made here sit on whole frames; a project file made at
                // another frame rate may put them between two.
                keyList.push_back({{"frame", static_cast<double>(key.time) / rate.step},
                                {"value", user(key.value)}});
            }
            entry["keys"] = keyList;
            entry["current"] = user(params.valueAt(declared.id, time));
        } else {
            // Without animation the first key holds the value, so a parameter that passes has()
            // must have at least one key.
            entry["value"] = user(keys.front().value);
        }
        entries.push_back(entry);
    }
    return {{"params", entries}};
}

}  // namespace vozezuva::cli::preview
