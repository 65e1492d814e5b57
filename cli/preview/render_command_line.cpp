/*
 * Turns the current look and the start options back into a command line. renderArguments collects
 * plain strings: program, input, output name, variant, the look's settings, then rate and
 * geometry; renderCommandLine quotes each one and joins them with spaces. Slider values are
 * converted to the option's unit before they are written, and key times become frame numbers. A
 * look that the options cannot express throws, so no partial line is returned.
 */
#include "cli/preview/render_command_line.h"

#include <cctype>
#include <filesystem>

#include "cli/cli_error.h"
#include "cli/options/effect_settings.h"
#include "cli/options/frame_pattern.h"
#include "cli/preview/number_text.h"

namespace vozezuva::cli::preview {
namespace {

std::string absolutePath(const std::string &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A time scale of 25 with step 1 gives 25; 30000 with step 1001 gives 30000/1001, which keeps the
// rate exact.
std::string rateText(const FrameRate &rate) {
    if (rate.step == 1) return std::to_string(rate.timeScale);
    return std::to_string(rate.timeScale) + "/" + std::to_string(rate.step);
}

// The frame of a key time, or nothing when it lies between two frames.
std::optional<int64_t> frameOf(int32_t time, int32_t step) {
    // With a step of 1001, time 2002 is frame 2, while 1500 leaves a remainder and has no frame.
    // The step must not be zero.
    if (time % step != 0) return std::nullopt;
    return time / step;
}

std::string sliderText(const standin::EffectInstance &effect, const ParamRecord &declared,
                       const SliderOption &option, const FrameRate &rate) {
    const standin::ParamStore &params = effect.params();
    const std::vector<standin::Keyframe> &keys = params.keyframes(option.id);
    const auto user = [&](double stored) {
        return exactNumber(toUser(declared, option.unit, stored));
    };
    // A constant is also read from its first keyframe, so the list must not be empty. An animated
    // one becomes frame:value pairs such as 0:10,12:25.
    if (!params.isAnimated(option.id)) return user(keys.front().value);
    std::string text;
    for (const standin::Keyframe &key : keys) {
        const auto frame = frameOf(key.time, rate.step);
        if (!frame) {
            throw UsageError(std::string(option.option) + ": a keyframe at host time " +
                             std::to_string(key.time) +
                             " lies between two frames; no option can say it, so save the look "
                             "and render with --params FILE");
        }
        if (!text.empty()) text += ',';
        text += std::to_string(*frame) + ":" + user(key.value);
    }
    return text;
}

bool plainCharacter(char c) {
    // isalnum accepts no negative value except EOF, hence the cast for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("_./:,=+-%@").find(c) != std::string_view::npos;
}

}  // namespace

std::string outputNameFor(const std::optional<std::string> &input, std::size_t frameCount) {
    std::string stem = "vozezuva";
    if (input) {
        std::string name = std::filesystem::path(*input).stem().string();
        // Drop the frame-number placeholder and what separated it.
        if (const auto pattern = FramePattern::find(*input)) {
            // For plate_####.png the stem is cut at index 6 to plate_, the loop below trims it to
            // plate, and ten frames give plate-vozezuva.####.png. A mark that is missing yields
            // npos, the largest value, so min picks the other. A name that is only a placeholder
            // ends up empty and falls back to vozezuva.
            const std::size_t hash = name.find('#');
            const std::size_t percent = name.find('%');
            name = name.substr(0, std::min(hash, percent));
        }
        while (!name.empty() && std::string_view("._- ").find(name.back()) != std::string_view::npos) {
            name.pop_back();
        }
        if (!name.empty()) stem = name + "-vozezuva";
    }
    return frameCount > 1 ? stem + ".####.png" : stem + ".png";
}

std::vector<std::string> renderArguments(const CommandLineSource &source,
                                         const standin::EffectInstance &effect) {
    const RenderOptions &options = *source.options;
    const standin::ParamStore &params = effect.params();
    std::vector<std::string> args = {source.program, "render"};
    if (options.input) args.push_back(absolutePath(*options.input));
    args.insert(args.end(), {"-o", outputNameFor(options.input, source.frameCount)});
    args.insert(args.end(), {"--variant", effect.fixedPoint() ? "fixed" : "float"});

    for (const ParamRecord &declared : effect.declaredRecords()) {
        if (declared.id == kParamNoise) {
            if (params.isAnimated(kParamNoise)) {
                throw UsageError("--noise: the look changes the noise type over time; no option "
                                 "can say it, so save the look and render with --params FILE");
            }
            args.insert(args.end(), {"--noise", exactNumber(params.valueAt(kParamNoise, 0))});
            continue;
        }
        for (const SliderOption &option : kSliderOptions) {
            if (option.id != declared.id) continue;
            args.insert(args.end(), {option.option, sliderText(effect, declared, option, source.rate)});
        }
    }
    args.insert(args.end(), {"--fps", rateText(source.rate)});
    if (options.frames) args.insert(args.end(), {"--frames", *options.frames});
    if (options.frame) args.insert(args.end(), {"--frame", *options.frame});
    if (options.size) args.insert(args.end(), {"--size", *options.size});
    if (options.layer) args.insert(args.end(), {"--layer", *options.layer});
    // "=" keeps a negative pair from reading as an option.
    if (options.origin) args.push_back("--origin=" + *options.origin);
    if (options.module) args.insert(args.end(), {"--module", absolutePath(*options.module)});
    return args;
}

std::string shellQuoted(const std::string &argument) {
    // An empty argument must come out as a pair of quotes, or the shell would drop it.
    bool plain = !argument.empty();
    for (const char c : argument) plain = plain && plainCharacter(c);
    if (plain) return argument;
    std::string quoted = "'";
    for (const char c : argument) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string renderCommandLine(const CommandLineSource &source, const standin::EffectInstance &effect) {
    std::string line;
    for (const std::string &argument : renderArguments(source, effect)) {
        if (!line.empty()) line += ' ';
        line += shellQuoted(argument);
    }
    return line;
}

}  // namespace vozezuva::cli::preview
