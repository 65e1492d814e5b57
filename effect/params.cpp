/*
 * Turns the rows of kParamRows into host records and declares them one after another. setupParams
 * passes each row to fillRecord, which clears the record and branches by kind; strength rows go on
 * to initAmountSlider, which fills either the fixed or the floating member of the record's union,
 * depending on the variant. The other kinds are filled alike for both variants.
 */
#include "effect/params.h"

#include <cstring>

#include "effect/text_out.h"

namespace vozezuva::effect {
namespace {

constexpr double kFixedOne = 65536.0;       // 16.16: 0x10000 is 1.0
constexpr double kPercentPerUnit = 100.0;   // floating sliders show percent

// In a popup row validMax carries the number of choices: the noise row gives choiceCount 3 and
// default choice 1. Both must fit in 16 bits.
void fillPopup(const HostInput &in, const ParamRow &row, ParamRecord &record) {
    PopupValue &popup = record.u.popup;
    popup.value = row.defaultValue;
    popup.choiceCount = static_cast<int16_t>(row.validMax);
    popup.defaultChoice = static_cast<int16_t>(row.defaultValue);
    // Kept as the host's pointer: it stays valid until the table is released.
    popup.choices = lookupText(in, row.choices);
}

void fillFixedSlider(const ParamRow &row, ParamRecord &record) {
    FixedSliderValue &slider = record.u.fixedSlider;
    // Row values are already 16.16 and are copied unscaled: Speed's 0x180000 is 24.0, with a valid
    // maximum of 200.0 and a slider maximum of 60.0.
    slider.value = row.defaultValue;
    slider.defaultValue = row.defaultValue;
    slider.validMin = 0;
    slider.sliderMin = 0;
    slider.validMax = row.validMax;
    slider.sliderMax = row.sliderMax;
    slider.precision = row.precision;
    slider.displayFlags = row.displayFlags;
}

void fillRecord(const HostInput &in, const ParamRow &row, bool fixedPointParams,
                ParamRecord &record) {
    // setupParams reuses one record, so whatever the previous row left in the union must go.
    // Fields not set below, such as the flags of an Amount row, stay zero.
    std::memset(&record, 0, sizeof record);
    if (row.kind == ParamKind::Amount) {
        initAmountSlider(in, record, fixedPointParams, row.id, static_cast<int32_t>(row.name),
                         row.amountDefault, row.amountValidMax, row.precision,
                         row.displayFlags);
        return;
    }
    record.id = row.id;
    record.flags = row.flags;
    record.uiFlags = row.uiFlags;
    copyParamName(in, record.name, lookupText(in, row.name));
    if (row.kind == ParamKind::Popup) {
        record.type = PARAM_TYPE_POPUP;
        fillPopup(in, row, record);
    } else {
        record.type = PARAM_TYPE_FIXED_SLIDER;
        fillFixedSlider(row, record);
    }
}

}  // namespace

// Leaves flags and uiFlags untouched, so the caller must hand over a cleared record.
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
        // A maximum of 10.0 becomes 655360 (0xA0000), ten times the slider's end. The product must
        // fit in an int32_t, so validMax has to stay below 32768.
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
        // Taken from the rounded default, so that value and default agree.
        slider.value = static_cast<double>(slider.defaultValue);
        // The same 10.0 becomes 1000 here, while the slider itself stops at 100.
        slider.validMax = static_cast<float>(m * kPercentPerUnit);
        slider.precision = precision;
        slider.displayFlags = displayFlags;
    }
}

HostError setupParams(const HostInput &in, HostOutput &out, ParamRecord ** /*params*/,
                      bool fixedPointParams) {
    ParamRecord record;
    for (const ParamRow &row : kParamRows) {
        fillRecord(in, row, fixedPointParams, record);
        const HostError error = in.declareParam(in.effectRef, -1, &record);
        // Rows already declared are not withdrawn, and paramCount is left as it was.
        if (error != HOST_ERROR_NONE) return error;
    }
    out.paramCount = kParamCount;
    return HOST_ERROR_NONE;
}

}  // namespace vozezuva::effect
