// The effect's parameters as the host stores them in its projects. The host
// supplies parameter 0 (the input layer); the plug-in declares the six others at
// parameter set-up, in id order.
#pragma once

#include <array>
#include <cstdint>

#include "effect/string_table.h"
#include "host/effect_host.h"

namespace vozezuva::effect {

enum ParamId : int32_t {
    kInputLayer = 0,
    kNoise = 1,
    kHue = 2,
    kLightness = 3,
    kSaturation = 4,
    kGrainSize = 5,
    kSpeed = 6,
};

inline constexpr int32_t kParamCount = 7;  // the six declared and the input layer

enum class ParamKind {
    Popup,         // NoiseType choice
    Amount,        // a noise strength: 16.16 or double by variant, 100 % = full strength
    FixedSlider,   // 16.16 in both variants
};

// One declared parameter. Amount rows give default and maximum in units where
// 1.0 is 100 %; fixed-slider rows give 16.16 values; the popup gives its choices.
struct ParamRow {
    int32_t id;
    Text name;
    ParamKind kind;
    int32_t flags;
    int32_t uiFlags;
    // Popup: choice count and default choice. Sliders: value/default, valid and
    // slider ranges.
    int32_t defaultValue;
    int32_t validMax;
    int32_t sliderMax;
    float amountDefault;
    float amountValidMax;
    int16_t precision;
    int16_t displayFlags;
    Text choices;
};

// Grain Size is greyed out for Uniform, matching the default noise type.
inline constexpr std::array<ParamRow, 6> kParamRows = {{
    //  id         name                 kind                 flags  ui    default   validMax  sliderMax amtDef amtMax prec disp choices
    {kNoise,      Text::NoiseName,      ParamKind::Popup,       0x40, 0,    1,        3,        0,        0.0f,  0.0f,  0,   0,   Text::NoiseChoices},
    {kHue,        Text::HueName,        ParamKind::Amount,      0,    0,    0,        0,        0,        0.0f,  10.0f, 1,   1,   Text::NoiseChoices},
    {kLightness,  Text::LightnessName,  ParamKind::Amount,      0,    0,    0,        0,        0,        0.0f,  10.0f, 1,   1,   Text::NoiseChoices},
    {kSaturation, Text::SaturationName, ParamKind::Amount,      0,    0,    0,        0,        0,        0.0f,  10.0f, 1,   1,   Text::NoiseChoices},
    {kGrainSize,  Text::GrainSizeName,  ParamKind::FixedSlider, 0x20, PARAM_UI_FLAG_DISABLED,
                                                                        0x10000,  0xA0000,  0x40000,  0.0f,  0.0f,  2,   0,   Text::NoiseChoices},
    {kSpeed,      Text::SpeedName,      ParamKind::FixedSlider, 0,    0,    0x180000, 0xC80000, 0x3C0000, 0.0f,  0.0f,  1,   0,   Text::NoiseChoices},
}};
static_assert(kParamRows.size() + 1 == kParamCount, "one row per declared parameter");

// Command 4: declares the six parameters in id order and reports seven. The
// first declareParam error ends it and is returned.
HostError setupParams(const HostInput &in, HostOutput &out, ParamRecord **params,
                      bool fixedPointParams);

// Fills `record` as one of the strength sliders: 16.16 for the FilterMain
// variant, a double percentage for main_new. `defaultValue` and `validMax` are in
// units where 1.0 is 100 %.
void initAmountSlider(const HostInput &in, ParamRecord &record, bool fixedPointParams,
                      int32_t id, int32_t nameEntry, float defaultValue, float validMax,
                      int16_t precision, int16_t displayFlags);

}  // namespace vozezuva::effect
