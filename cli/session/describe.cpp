/*
 * Builds a plain-text report about the loaded module and one variant by reading a session and
 * sending commands to its effect instance. The text functions each turn one kind of parameter
 * record into a phrase; describeEffect picks among them by record type and joins everything in one
 * stream. Order matters: the parameter UI update goes out before the rows are written, so that
 * they show the greying for the current noise type. The set-up results are those the session
 * stored, not requested again.
 */
#include "cli/session/describe.h"

#include <cstdio>
#include <sstream>

#include "cli/options/effect_settings.h"

namespace vozezuva::cli {
namespace {

// `digits` is a minimum, not a limit: hex(5, 2) gives "0x05", while a larger value keeps all its
// digits. The eight digits a uint32_t can need take 11 bytes with prefix and terminator, which
// fits the buffer.
std::string hex(uint32_t value, int digits = 8) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// Text as long as the width or longer still gets one space, so it cannot run into the next column.
// At width 11, "main_new" gets three spaces.
std::string padded(const std::string &text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string sliderUnitSuffix(SliderUnit unit) { return unit == SliderUnit::Percent ? " %" : ""; }

// "valid 0 to 10 (raw 0x00000000 to 0x000A0000), slider 0 to 4, default 1 (raw 0x00010000)"
std::string fixedSliderText(const ParamRecord &record) {
    const FixedSliderValue &value = record.u.fixedSlider;
    const SliderUnit unit = unitOf(record);
    const auto user = [&](int32_t raw) { return formatNumber(toUser(record, unit, raw)); };
    // The cast shows a negative stored value as its two's complement bits: -1 prints as
    // 0xFFFFFFFF.
    const auto raw = [](int32_t stored) { return hex(static_cast<uint32_t>(stored)); };
    return "fixed slider (16.16), valid " + user(value.validMin) + " to " + user(value.validMax) +
           sliderUnitSuffix(unit) + " (raw " + raw(value.validMin) + " to " + raw(value.validMax) +
           "), slider " + user(value.sliderMin) + " to " + user(value.sliderMax) +
           ", default " + user(value.defaultValue) + sliderUnitSuffix(unit) + " (raw " +
           raw(value.defaultValue) + "), precision " + std::to_string(value.precision) +
           ", display flags " + std::to_string(value.displayFlags);
}

std::string floatSliderText(const ParamRecord &record) {
    const FloatSliderValue &value = record.u.floatSlider;
    const std::string unit = sliderUnitSuffix(unitOf(record));
    return "floating slider (double), valid " + formatNumber(value.validMin) + " to " +
           formatNumber(value.validMax) + unit + ", slider " + formatNumber(value.sliderMin) +
           " to " + formatNumber(value.sliderMax) + ", default " +
           formatNumber(value.defaultValue) + unit + ", precision " +
           std::to_string(value.precision) + ", display flags " +
           std::to_string(value.displayFlags);
}

std::string popupText(const ParamRecord &record) {
    const PopupValue &value = record.u.popup;
    std::string text = "popup, choices \"";
    // Appending a null char pointer to a std::string is undefined, so a popup without choices
    // prints an empty pair of quotes.
    text += value.choices != nullptr ? value.choices : "";
    text += "\" (" + std::to_string(value.choiceCount) + "), default " +
            std::to_string(value.defaultChoice);
    return text;
}

}  // namespace

std::string describeEffect(EffectSession &session) {
    standin::EffectInstance &effect = session.effect();
    std::ostringstream out;

    out << "Module: " << session.module().path() << "\n";
    out << "Registrations, in the order the module offered them:\n";
    int index = 1;
    for (const standin::Registration &registration : session.module().registrations()) {
        out << "  " << index++ << ". " << padded("\"" + registration.matchName + "\"", 18)
            << "entry point " << padded(registration.entryPointName, 11) << "display name \""
            << registration.displayName() << "\", category \"" << registration.category() << "\"\n";
    }

    const standin::CommandResult &setup = session.globalSetupResult();
    out << "\nVariant " << session.variant().name << ": \"" << effect.registration().matchName
        << "\" through " << effect.registration().entryPointName << "; "
        << session.variant().summary << "\n";
    out << "After global set-up: version " << hex(setup.output.version) << ", out flags "
        << hex(setup.output.outFlags) << ", out flags 2 " << hex(setup.output.outFlags2) << "\n";

    effect.updateParamUi();
    const int32_t noise = static_cast<int32_t>(effect.params().valueAt(kParamNoise, 0));
    out << "\nParameters (" << session.paramSetupResult().output.paramCount
        << " with the input layer), for noise type " << noise << ":\n";
    // The plug-in does not declare the input layer, so the loop below has no record for it and row
    // 0 is written by hand.
    out << "  0  " << padded("(input layer)", 23) << "the input image, supplied by the host\n";
    for (const ParamRecord &record : effect.declaredRecords()) {
        std::string kind;
        switch (record.type) {
            case PARAM_TYPE_POPUP: kind = popupText(record); break;
            case PARAM_TYPE_FIXED_SLIDER: kind = fixedSliderText(record); break;
            case PARAM_TYPE_FLOAT_SLIDER: kind = floatSliderText(record); break;
            // A type without a text function of its own is shown by number, so its row still
            // appears.
            default: kind = "type " + std::to_string(record.type); break;
        }
        const ParamRecord *ui = effect.uiState(record.id);
        // A parameter for which the instance holds no UI state falls back to the flags it was
        // declared with.
        const int32_t uiFlags = ui != nullptr ? ui->uiFlags : record.uiFlags;
        out << "  " << record.id << "  " << padded(record.name, 23) << kind << ", flags "
            << hex(static_cast<uint32_t>(record.flags), 2) << ", "
            << ((uiFlags & PARAM_UI_FLAG_DISABLED) != 0 ? "greyed out" : "enabled") << "\n";
    }

    const standin::CommandResult about = effect.about();
    out << "\nAbout:\n  " << about.output.returnMessage << "\n";
    return out.str();
}

}  // namespace vozezuva::cli
