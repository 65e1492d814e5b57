#include "effect/params.h"

#include <cstring>

#include "effect/text_out.h"

namespace vozezuva::effect {
namespace {

constexpr double kFixedOne = 65536.0;       // 16.16: 0x10000 is 1.0
constexpr double kPercentPerUnit = 100.0;   // floating sliders show percent

void fillPopup(const HostInput &in, const ParamSpec &spec, ParamRecord &record) {
    PopupValue &popup = record.u.popup;
    popup.value = spec.defaultValue;
    popup.choiceCount = static_cast<int16_t>(spec.validMax);
    popup.defaultChoice = static_cast<int16_t>(spec.defaultValue);
    // Kept as the host's pointer: it stays valid until the table is released.
    popup.choices = lookupText(in, spec.choices);
}

void fillFixedSlider(const ParamSpec &spec, ParamRecord &record) {
    FixedSliderValue &slider = record.u.fixedSlider;
    slider.value = spec.defaultValue;
    slider.defaultValue = spec.defaultValue;
    slider.validMin = 0;
    slider.sliderMin = 0;
    slider.validMax = spec.validMax;
    slider.sliderMax = spec.sliderMax;
    slider.precision = spec.precision;
    slider.displayFlags = spec.displayFlags;
}

void fillRecord(const HostInput &in, const ParamSpec &spec, bool fixedPointParams,
                ParamRecord &record) {
    std::memset(&record, 0, sizeof record);
    if (spec.kind == ParamKind::Amount) {
        initAmountSlider(in, record, fixedPointParams, spec.id, static_cast<int32_t>(spec.name),
                         spec.amountDefault, spec.amountValidMax, spec.precision,
                         spec.displayFlags);
        return;
    }
    record.id = spec.id;
    record.flags = spec.flags;
    record.uiFlags = spec.uiFlags;
    copyParamName(in, record.name, lookupText(in, spec.name));
    if (spec.kind == ParamKind::Popup) {
        record.type = PARAM_TYPE_POPUP;
        fillPopup(in, spec, record);
    } else {
        record.type = PARAM_TYPE_FIXED_SLIDER;
        fillFixedSlider(spec, record);
    }
}

}  // namespace

void initAmountSlider(const HostInput &in, ParamRecord &record, bool fixedPointParams,
                      int32_t id, int32_t nameEntry, float defaultValue, float validMax,
                      int16_t precision, int16_t displayFlags) {
    record.id = id;
    copyParamName(in, record.name, lookupText(in, static_cast<Text>(nameEntry)));
    const double d = static_cast<double>(defaultValue);
    const double m = static_cast<double>(validMax);
    if (fixedPointParams) {
        FixedSliderValue &slider = record.u.fixedSlider;
        record.type = PARAM_TYPE_FIXED_SLIDER;
        slider.valueText[0] = '\0';
        slider.valueDescription[0] = '\0';
        slider.validMin = 0;
        slider.sliderMin = 0;
        slider.sliderMax = 0x10000;  // 100 %
        slider.defaultValue = static_cast<int32_t>(d * kFixedOne);
        slider.value = slider.defaultValue;
        slider.validMax = static_cast<int32_t>(m * kFixedOne);
        slider.precision = precision;
        slider.displayFlags = displayFlags;
    } else {
        FloatSliderValue &slider = record.u.floatSlider;
        record.type = PARAM_TYPE_FLOAT_SLIDER;
        slider.valueDescription[0] = '\0';
        slider.validMin = 0.0f;
        slider.sliderMin = 0.0f;
        slider.sliderMax = 100.0f;
        slider.defaultValue = static_cast<float>(d * kPercentPerUnit);
        slider.value = static_cast<double>(slider.defaultValue);
        slider.validMax = static_cast<float>(m * kPercentPerUnit);
        slider.precision = precision;
        slider.displayFlags = displayFlags;
    }
}

HostError setupParams(const HostInput &in, HostOutput &out, ParamRecord ** /*params*/,
                      bool fixedPointParams) {
    ParamRecord record;
    for (const ParamSpec &spec : kParamSpecs) {
        fillRecord(in, spec, fixedPointParams, record);
        const HostError error = in.declareParam(in.effectRef, -1, &record);
        if (error != HOST_ERROR_NONE) return error;
    }
    out.paramCount = kParamCount;
    return HOST_ERROR_NONE;
}

}  // namespace vozezuva::effect
