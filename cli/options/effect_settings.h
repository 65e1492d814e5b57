// The effect's parameters as the command names them, and their conversion from
// what the user types to what the host stores: a 1-based popup choice, the raw
// 16.16 integer of a fixed slider (user value x 65536 rounded to nearest, ties
// away from zero), or the double of a floating slider as typed. Strengths are
// typed in percent in both variants. Valid ranges and the popup's choices come
// from the records the plug-in declared, never from a copy kept here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options/value_syntax.h"
#include "host/effect_host.h"
#include "standin/param_store.h"

namespace vozezuva::cli {

enum EffectParamId : int32_t {
    kParamNoise = 1,
    kParamHue = 2,
    kParamLightness = 3,
    kParamSaturation = 4,
    kParamGrainSize = 5,
    kParamSpeed = 6,
};

// The render driver accepts noise types beyond the popup's choices, up to this
// one (the smooth-noise kinds); no other value renders anything.
constexpr int32_t kHighestNoiseType = 7;

// The unit a slider option is typed in.
enum class SliderUnit {
    Percent,  // 100 is full strength
    Plain,    // the slider's own number (grain size, speed)
};

struct SliderOption {
    const char *option;  // "--hue"
    int32_t id;
    SliderUnit unit;
};

constexpr std::array<SliderOption, 5> kSliderOptions = {{
    {"--hue", kParamHue, SliderUnit::Percent},
    {"--lightness", kParamLightness, SliderUnit::Percent},
    {"--saturation", kParamSaturation, SliderUnit::Percent},
    {"--grain-size", kParamGrainSize, SliderUnit::Plain},
    {"--speed", kParamSpeed, SliderUnit::Plain},
}};

// The unit the host shows a declared slider in (strengths carry displayFlags 1).
SliderUnit unitOf(const ParamRecord &record);

// User value to stored value, and back.
double toStored(const ParamRecord &record, SliderUnit unit, double userValue);
double toUser(const ParamRecord &record, SliderUnit unit, double storedValue);

// "0 to 1000 (percent)" for the record's valid range, in the user's unit.
std::string validRangeText(const ParamRecord &record, SliderUnit unit);

// True when a stored value lies in the record's valid range (for a popup: a
// noise type from 1 to kHighestNoiseType).
bool inValidRange(const ParamRecord &record, double storedValue);

// Sets one slider from its option value: a constant or keyframes at FRAME x
// frameStep. Throws UsageError naming the option, the value and the valid range.
void applySliderSetting(standin::ParamStore &params, const ParamRecord &record,
                        const SliderOption &option, std::string_view text,
                        const SliderSetting &setting, int32_t frameStep);

// The noise type from a choice name of the popup (any case) or a number 1 to
// kHighestNoiseType. Throws UsageError listing what is allowed.
int32_t parseNoiseType(std::string_view text, const ParamRecord &popup);

// The popup's choice names, split from its "|"-separated text.
std::vector<std::string> popupChoices(const ParamRecord &popup);

// A number written as briefly as it reads: 24, 12.5, 0.0001.
std::string formatNumber(double value);

}  // namespace vozezuva::cli
