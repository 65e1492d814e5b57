// The syntax of option values: every parser of cli/options/value_syntax on one
// text, and the slider options set from it on both variants' declared records.
// Each parser either returns a value that keeps its promise or throws
// UsageError with a one-line message; nothing else may happen.
//
// Input: one byte choosing the frame step keys are placed at, then the text.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "cli/cli_error.h"
#include "cli/options/effect_settings.h"
#include "cli/options/value_syntax.h"
#include "fuzz/effect_sessions.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/fuzz_check.h"

namespace vozezuva::fuzz {
namespace {

using cli::UsageError;

// Runs one parser; its refusal must be a UsageError of one line.
template <typename Parse>
void refusedOrChecked(const char *what, Parse parse) {
    try {
        parse();
    } catch (const UsageError &error) {
        fuzzCheck(std::string(error.what()).find('\n') == std::string::npos,
                  std::string(what) + ": message of more than one line: " + error.what());
    }
}

void checkSlider(const cli::SliderSetting &setting) {
    fuzzCheck(!setting.keys.empty(), "slider setting without keys");
    fuzzCheck(setting.animated || setting.keys.size() == 1, "constant with several keys");
    for (std::size_t i = 0; i < setting.keys.size(); ++i) {
        fuzzCheck(std::isfinite(setting.keys[i].value), "non-finite key value");
        if (i > 0) fuzzCheck(setting.keys[i - 1].frame < setting.keys[i].frame, "keys not ascending");
    }
}

// Sets every slider option from the text on a fresh copy of the declared
// parameters and checks what the host would then read.
void applyToVariant(const cli::Variant &variant, const std::string &text, int32_t frameStep) {
    cli::EffectSession &session = effectSession(variant);
    for (const cli::SliderOption &option : cli::kSliderOptions) {
        standin::ParamStore params = session.effect().params();
        const ParamRecord &record = session.declared(option.id);
        refusedOrChecked(option.option, [&] {
            const cli::SliderSetting setting = cli::parseSliderSetting(option.option, text);
            cli::applySliderSetting(params, record, option, text, setting, frameStep);
            for (const standin::Keyframe &key : params.keyframes(option.id)) {
                fuzzCheck(cli::inValidRange(record, key.value),
                          std::string(option.option) + ": stored value outside the valid range");
            }
            for (int32_t time : {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                                 std::numeric_limits<int32_t>::max()}) {
                fuzzCheck(cli::inValidRange(record, params.valueAt(option.id, time)),
                          std::string(option.option) + ": value between keys outside the range");
            }
        });
    }
}

}  // namespace
}  // namespace vozezuva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace vozezuva;
    using namespace vozezuva::fuzz;
    // Steps of real frame rates, and those at which frame x step leaves int32.
    constexpr int32_t kFrameSteps[] = {1, 2, 1001, 1 << 16, 1 << 24, std::numeric_limits<int32_t>::max()};
    FuzzBytes in(data, size);
    const int32_t frameStep = kFrameSteps[in.byte() % std::size(kFrameSteps)];
    const std::string text = in.rest();

    if (const auto real = cli::parseReal(text)) fuzzCheck(std::isfinite(*real), "parseReal: not finite");
    cli::parseInteger(text);
    refusedOrChecked("parseSliderSetting",
                     [&] { checkSlider(cli::parseSliderSetting("--hue", text)); });
    refusedOrChecked("parseFrameNumber", [&] {
        fuzzCheck(cli::parseFrameNumber("--frame", text) >= 0, "negative frame number");
    });
    refusedOrChecked("parseFrameRange", [&] {
        const cli::FrameRange range = cli::parseFrameRange("--frames", text);
        fuzzCheck(range.first >= 0 && range.first <= range.last && range.count() >= 1,
                  "frame range out of order");
    });
    refusedOrChecked("parseFrameRate", [&] {
        const cli::FrameRate rate = cli::parseFrameRate("--fps", text);
        fuzzCheck(rate.timeScale > 0 && rate.step > 0, "frame rate not positive");
    });
    refusedOrChecked("parseIntPair", [&] {
        const cli::IntPair pair = cli::parseIntPair("--origin", text, -(1 << 20), 1 << 20);
        fuzzCheck(std::abs(pair.first) <= (1 << 20) && std::abs(pair.second) <= (1 << 20),
                  "pair outside its bounds");
    });
    refusedOrChecked("parseBoundedInt", [&] {
        const int32_t value = cli::parseBoundedInt("--threads", text, 1, 1024);
        fuzzCheck(value >= 1 && value <= 1024, "integer outside its bounds");
    });
    refusedOrChecked("parseVariant", [&] { cli::parseVariant("--variant", text); });
    for (const cli::Variant &variant : cli::kVariants) {
        cli::EffectSession &session = effectSession(variant);
        refusedOrChecked("parseNoiseType", [&] {
            const int32_t type = cli::parseNoiseType(text, session.declared(cli::kParamNoise));
            fuzzCheck(type >= 1 && type <= cli::kHighestNoiseType, "noise type outside 1 to 7");
        });
        applyToVariant(variant, text, frameStep);
    }
    return 0;
}
