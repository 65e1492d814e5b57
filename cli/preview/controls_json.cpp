#include "cli/preview/controls_json.h"

#include <cstring>

#include "cli/options/effect_settings.h"

namespace vozezuva::cli::preview {
namespace {

using nlohmann::json;

// The record's name field, which the plug-in filled with copyText; never read
// past its end even if the terminator is missing.
std::string recordName(const ParamRecord &record) {
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

json sliderJson(const ParamRecord &record) {
    const SliderUnit unit = unitOf(record);
    const bool fixed = record.type == PARAM_TYPE_FIXED_SLIDER;
    const auto user = [&](double stored) { return toUser(record, unit, stored); };
    json control = {{"kind", "slider"}, {"unit", unit == SliderUnit::Percent ? "percent" : "plain"}};
    // Both slider records carry the same fields, in 16.16 or as doubles.
    const auto limits = [&](const auto &v) {
        control["validMin"] = user(v.validMin);
        control["validMax"] = user(v.validMax);
        control["sliderMin"] = user(v.sliderMin);
        control["sliderMax"] = user(v.sliderMax);
        control["default"] = user(v.defaultValue);
        control["precision"] = v.precision;
    };
    if (fixed) {
        limits(record.u.fixedSlider);
        // The smallest step the host stores: one 16.16 unit.
        control["step"] = user(1.0);
    } else {
        limits(record.u.floatSlider);
        control["step"] = 0;
    }
    return control;
}

}  // namespace

json controlsJson(const std::vector<ParamRecord> &declared) {
    json controls = json::array();
    for (const ParamRecord &record : declared) {
        json control;
        if (record.type == PARAM_TYPE_POPUP) {
            control = {{"kind", "popup"},
                       {"choices", popupChoices(record)},
                       {"default", record.u.popup.defaultChoice}};
        } else if (record.type == PARAM_TYPE_FIXED_SLIDER || record.type == PARAM_TYPE_FLOAT_SLIDER) {
            control = sliderJson(record);
        } else {
            continue;  // a kind of control the preview cannot show
        }
        control["id"] = record.id;
        control["name"] = recordName(record);
        controls.push_back(control);
    }
    return controls;
}

}  // namespace vozezuva::cli::preview
