/*
 * Turns one JSON edit into option text, runs it through the command-line parsers and writes the
 * parsed result into the session's effect. applyEdit reads the id first: the Noise choice takes
 * its own branch, while other ids are looked up in kSliderOptions and sliderText builds their
 * text. The shape checks on the JSON throw UsageError ahead of the first write to the parameters.
 */
#include "cli/preview/param_edit.h"

#include <string>

#include "cli/cli_error.h"
#include "cli/options/effect_settings.h"
#include "cli/preview/number_text.h"

namespace vozezuva::cli::preview {
namespace {

using nlohmann::json;

// Bounds what one edit may hold; a page sets a few keys per slider.
constexpr std::size_t kMaxKeys = 1000;

const SliderOption *sliderOption(int32_t id) {
    for (const SliderOption &option : kSliderOptions) {
        if (option.id == id) return &option;
    }
    return nullptr;
}

double numberOf(const json &value, const std::string &what) {
    if (!value.is_number()) throw UsageError(what + ": the value must be a number");
    return value.get<double>();
}

// The option's text for the edit: "12.5" or "0:0,24:50".
std::string sliderText(const json &edit, const std::string &option) {
    // When an edit holds both, "keys" wins and "value" is not looked at.
    const auto keys = edit.find("keys");
    if (keys == edit.end()) {
        const auto value = edit.find("value");
        if (value == edit.end()) throw UsageError(option + ": the edit has neither \"value\" nor \"keys\"");
        return exactNumber(numberOf(*value, option));
    }
    if (!keys->is_array() || keys->empty() || keys->size() > kMaxKeys) {
        throw UsageError(option + ": \"keys\" must be a list of 1 to " + std::to_string(kMaxKeys) +
                         " keyframes");
    }
    std::string text;
    for (const json &key : *keys) {
        // An entry that is not an object gets end() for both, so the test below rejects it before
        // either iterator is dereferenced.
        const auto frame = key.is_object() ? key.find("frame") : key.end();
        const auto value = key.is_object() ? key.find("value") : key.end();
        if (frame == key.end() || !frame->is_number_integer() || value == key.end()) {
            throw UsageError(option + ": a keyframe must be { \"frame\": an integer, \"value\": a number }");
        }
        if (!text.empty()) text += ',';
        text += std::to_string(frame->get<int64_t>()) + ":" + exactNumber(numberOf(*value, option));
    }
    // One key is still keyframes ("12:50"), as the user set it.
    return text;
}

}  // namespace

void applyEdit(EffectSession &session, const json &edit, const FrameRate &rate) {
    if (!edit.is_object()) throw UsageError("an edit must be a JSON object");
    const auto idField = edit.find("id");
    if (idField == edit.end() || !idField->is_number_integer()) {
        throw UsageError("an edit needs the parameter's \"id\" as an integer");
    }
    const int64_t id = idField->get<int64_t>();
    standin::EffectInstance &effect = session.effect();

    if (id == kParamNoise) {
        const ParamRecord &popup = session.declared(kParamNoise);
        const auto value = edit.find("value");
        // "keys" is refused even beside a usable "value", and 3.0 is refused where 3 passes,
        // because JSON parsing stores it as a float.
        if (edit.contains("keys") || value == edit.end() || !value->is_number_integer()) {
            throw UsageError("--noise: the edit must give one choice as an integer \"value\"");
        }
        // The parser runs while the arguments are evaluated, so if it throws, setConstant is never
        // entered.
        effect.params().setConstant(kParamNoise,
                                    parseNoiseType(std::to_string(value->get<int64_t>()), popup));
        // Must follow the store, so that the plug-in's UI update sees the new choice.
        effect.updateParamUi();
        return;
    }
    // The range is tested on the 64-bit id before narrowing; otherwise 4294967298 would typically
    // wrap to 2 and change that parameter. An id in range but absent from the table also ends as
    // nullptr.
    const SliderOption *option = id >= 0 && id <= kParamSpeed ? sliderOption(static_cast<int32_t>(id))
                                                               : nullptr;
    if (option == nullptr) {
        throw UsageError("parameter " + std::to_string(id) + ": no such control; allowed " +
                         std::to_string(kParamNoise) + " to " + std::to_string(kParamSpeed));
    }
    const std::string text = sliderText(edit, option->option);
    const SliderSetting setting = parseSliderSetting(option->option, text);
    applySliderSetting(effect.params(), session.declared(option->id), *option, text, setting,
                       rate.step);
}

}  // namespace vozezuva::cli::preview
