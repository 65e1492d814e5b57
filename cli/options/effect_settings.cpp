/*
 * Converts between typed slider values and the numbers the host stores, and checks them against
 * the limits in the parameter's own record. applySliderSetting converts each key, tests the stored
 * form, and only then hands the result to the parameter store. parseNoiseType does the same job
 * for the popup, whose choices are numbered from 1 in the order of the record's text. The
 * remaining functions word ranges and numbers for messages.
 */
#include "cli/options/effect_settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli/cli_error.h"
#include "cli/options/printable_text.h"

namespace vozezuva::cli {
namespace {

constexpr double kFixedOne = 65536.0;  // 1.0 in 16.16
constexpr double kPercentOfOne = 100.0;

// Everything but a floating slider counts as fixed, a popup included. A popup has no fixedSlider
// limits to read, so inValidRange deals with it before asking for any.
bool isFixed(const ParamRecord &record) { return record.type != PARAM_TYPE_FLOAT_SLIDER; }

double validMin(const ParamRecord &record) {
    return isFixed(record) ? static_cast<double>(record.u.fixedSlider.validMin)
                           : static_cast<double>(record.u.floatSlider.validMin);
}
double validMax(const ParamRecord &record) {
    return isFixed(record) ? static_cast<double>(record.u.fixedSlider.validMax)
                           : static_cast<double>(record.u.floatSlider.validMax);
}

// The cast to unsigned char is required: tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lower(std::string_view text) {
    std::string result(text);
    for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

SliderUnit unitOf(const ParamRecord &record) {
    const int16_t displayFlags = isFixed(record) ? record.u.fixedSlider.displayFlags
                                                 : record.u.floatSlider.displayFlags;
    return (displayFlags & 1) != 0 ? SliderUnit::Percent : SliderUnit::Plain;
}

// For a fixed slider 50 percent becomes 50 x 65536 / 100 = 32768, which is 0.5 in 16.16, while a
// plain 2 becomes 131072. The result is a whole number held in a double.
double toStored(const ParamRecord &record, SliderUnit unit, double userValue) {
    if (!isFixed(record)) return userValue;  // floating strengths are stored in percent
    // Multiply by 65536 first (exact in double) so the one rounding step is the
    // division, then round to the nearest raw integer.
    const double scaled = unit == SliderUnit::Percent
                              ? userValue * kFixedOne / kPercentOfOne
                              : userValue * kFixedOne;
    return std::round(scaled);
}

// Undoes toStored except for its rounding: 12.3 percent is stored as 8061 and comes back as about
// 12.30011.
double toUser(const ParamRecord &record, SliderUnit unit, double storedValue) {
    if (!isFixed(record)) return storedValue;
    const double value = storedValue / kFixedOne;
    return unit == SliderUnit::Percent ? value * kPercentOfOne : value;
}

std::string validRangeText(const ParamRecord &record, SliderUnit unit) {
    std::string text = formatNumber(toUser(record, unit, validMin(record))) + " to " +
                       formatNumber(toUser(record, unit, validMax(record)));
    if (unit == SliderUnit::Percent) text += " (percent)";
    return text;
}

// Takes the stored form, not the typed one. A popup is held to kHighestNoiseType instead of its
// number of choices, and a fixed slider must hold a whole raw integer.
bool inValidRange(const ParamRecord &record, double storedValue) {
    if (!std::isfinite(storedValue)) return false;
    if (record.type == PARAM_TYPE_POPUP) {
        return storedValue == std::floor(storedValue) && storedValue >= 1 &&
               storedValue <= kHighestNoiseType;
    }
    if (isFixed(record) && storedValue != std::floor(storedValue)) return false;
    return storedValue >= validMin(record) && storedValue <= validMax(record);
}

// The setting must hold at least one key, since a constant is read from the front of the list. All
// keys are checked and collected before the store is touched, so a bad later key throws without
// leaving half a setting behind.
void applySliderSetting(standin::ParamStore &params, const ParamRecord &record,
                        const SliderOption &option, std::string_view text,
                        const SliderSetting &setting, int32_t frameStep) {
    const std::string prefix = std::string(option.option) + " " + printableText(text) + ": ";
    const std::string allowed = "allowed " + validRangeText(record, option.unit);
    std::vector<standin::Keyframe> keys;
    for (const FrameKey &key : setting.keys) {
        const double stored = toStored(record, option.unit, key.value);
        // The test comes after rounding, so an overshoot smaller than half a raw step passes. With
        // a limit of 65536, a typed 100.0001 percent rounds to 65536 and is accepted.
        if (!inValidRange(record, stored)) {
            const std::string which =
                setting.animated ? "the value at frame " + std::to_string(key.frame) + " (" +
                                       formatNumber(key.value) + ")"
                                 : formatNumber(key.value);
            throw UsageError(prefix + which + " is outside the valid range; " + allowed);
        }
        // Multiplied in 64 bits so that an excessive time can be seen and refused before it is
        // narrowed. Frame 24 at a step of 1000 lies at 24000.
        const int64_t time = static_cast<int64_t>(key.frame) * frameStep;
        if (time < std::numeric_limits<int32_t>::min() || time > std::numeric_limits<int32_t>::max()) {
            throw UsageError(prefix + "frame " + std::to_string(key.frame) +
                             " is beyond the host's 32-bit time at this frame rate");
        }
        keys.push_back({static_cast<int32_t>(time), stored});
    }
    if (setting.animated) {
        params.setKeyframes(option.id, keys);
    } else {
        params.setConstant(option.id, keys.front().value);
    }
}

// Empty names between or after separators are kept, because parseNoiseType derives the stored
// number from the position: dropping one would shift every later choice. A null text gives no
// choices, an empty text one empty name.
std::vector<std::string> popupChoices(const ParamRecord &popup) {
    std::vector<std::string> choices;
    const char *text = popup.u.popup.choices;
    if (text == nullptr) return choices;
    std::string current;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '|') {
            choices.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    choices.push_back(current);
    return choices;
}

int32_t parseNoiseType(std::string_view text, const ParamRecord &popup) {
    const std::vector<std::string> choices = popupChoices(popup);
    const std::string wanted = lower(text);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The test for empty input stops it from matching a choice whose name is empty.
        if (!wanted.empty() && lower(choices[i]) == wanted) return static_cast<int32_t>(i + 1);
    }
    // Names are tried first, so a choice that is itself written as a number wins over the number's
    // own meaning.
    const auto number = parseInteger(text);
    if (number && *number >= 1 && *number <= kHighestNoiseType) return static_cast<int32_t>(*number);

    std::string names;
    for (const std::string &choice : choices) names += lower(choice) + ", ";
    throw UsageError("--noise " + printableText(text) + ": unknown noise type; allowed " + names +
                     "or a number from 1 to " + std::to_string(kHighestNoiseType));
}

std::string formatNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text(buffer);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value such as -0.0000001 is printed as "-0.000000" and would otherwise read
    // as "-0".
    if (text == "-0") text = "0";
    return text;
}

}  // namespace vozezuva::cli
