// vozezuva: renders stills and image sequences with the Vozezuva effect through
// the stand-in host, describes what the host sees of the module, and draws a
// demo contact sheet. This file only reads the command line, hands it to the
// library and writes what comes back; exit status 0 on success, 1 when a render
// or a write fails, 2 for a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "cli/io/atomic_output.h"
#include "cli/cli_error.h"
#include "cli/demo/demo.h"
#include "cli/session/describe.h"
#include "cli/session/effect_session.h"
#include "cli/options/effect_settings.h"
#include "cli/jobs/render_job.h"
#include "cli/jobs/render_plan.h"
#include "cli/options/variant.h"
#include "standin/plugin_module.h"

namespace {

using namespace vozezuva::cli;

// Each option is read as text and checked by the library, so that every error
// names the value and what is allowed in the same words.
struct TextOption {
    std::string value;
    CLI::Option *option = nullptr;
    std::optional<std::string> given() const {
        return option != nullptr && option->count() > 0 ? std::optional<std::string>(value)
                                                        : std::nullopt;
    }
};

TextOption &addText(CLI::App &command, std::map<std::string, TextOption> &options,
                    const std::string &names, const std::string &key, const std::string &help) {
    TextOption &text = options[key];
    text.option = command.add_option(names, text.value, help);
    return text;
}

constexpr const char *kRenderExamples = R"(
Examples:
  vozezuva render -o preview.png --hue 10 --lightness 20
      the built-in image, Uniform noise, frame 0
  vozezuva render plate.png -o noisy.png --noise grain --grain-size 2 --saturation 40
  vozezuva render plate.####.png -o out.####.png --frames 1-100 --lightness 15 --threads 8
  vozezuva render plate.png -o anim.%04d.png --frames 0-47 --hue 0:0,47:25 --speed 0:24,24:60
  vozezuva render plate.exr -o half.png --downsample 2 --fps 24000/1001 --frame 12
  vozezuva render crop.png -o crop-noisy.png --layer 1920,1080 --origin=-640,-360 --lightness 20
      a crop whose first pixel is at 640,360 of a 1920 x 1080 layer
  vozezuva render -o look.png --params look.json --save-params look-v2.json --hue 5

Slider options take a constant or keyframes FRAME:VALUE,FRAME:VALUE,... (linear
between keys, held before the first and after the last). Strengths are percent.
)";

constexpr const char *kDescribeExamples = R"(
Examples:
  vozezuva describe
  vozezuva describe --variant fixed --noise grain
)";

constexpr const char *kDemoExamples = R"(
Examples:
  vozezuva demo                 writes ./vozezuva-demo.png
  vozezuva demo -o /tmp/sheet   writes /tmp/sheet/vozezuva-demo.png
)";

int fail(const char *command, const std::string &message, int status) {
    std::fprintf(stderr, "vozezuva%s%s: error: %s\n", command[0] ? " " : "", command,
                 message.c_str());
    return status;
}

// CLI11 ends its messages with a newline and sometimes a hint on a second
// line; the command's errors are one line.
std::string firstLine(const std::string &text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

int runRender(const RenderOptions &options) {
    RenderPlan plan = planRender(options);
    if (plan.saveParamsPath) writeTextAtomically(*plan.saveParamsPath, plan.projectText);
    if (!plan.job.tasks.empty()) {
        installInterruptCleanup();
        runRenderJob(plan.session->effect(), plan.job);
    }
    return kExitSuccess;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Vozezuva: noise in the hue, lightness and saturation of an image, rendered "
                 "through the stand-in host.",
                 "vozezuva"};
    app.require_subcommand(1, 1);
    app.footer("\nRun vozezuva COMMAND --help for the options and examples of each command.");

    // render
    CLI::App *render = app.add_subcommand("render", "Render one frame or a frame range");
    render->footer(kRenderExamples);
    std::map<std::string, TextOption> renderText;
    addText(*render, renderText, "input", "input",
            "Input image or frame pattern (plate.####.png, plate.%04d.png); the built-in image "
            "when left out");
    addText(*render, renderText, "-o,--output", "output",
            "Output image, or a frame pattern for a range");
    addText(*render, renderText, "--variant", "variant",
            "fixed (VARE Vozezuva, FilterMain) or float (VARE Vozezuva2, main_new); default float");
    addText(*render, renderText, "--noise", "noise",
            "uniform, squared, grain, or a noise type 1 to 7 (4 to 7 are smooth noise)");
    addText(*render, renderText, "--hue", "--hue", "Hue noise in percent (100 = 360 degrees)");
    addText(*render, renderText, "--lightness", "--lightness", "Lightness noise in percent");
    addText(*render, renderText, "--saturation", "--saturation", "Saturation noise in percent");
    addText(*render, renderText, "--grain-size", "--grain-size", "Grain size, 0 to 10 (default 1)");
    addText(*render, renderText, "--speed", "--speed",
            "Noise Animation Speed, 0 to 200 (default 24)");
    TextOption &frame = addText(*render, renderText, "--frame", "frame", "Render frame N (default 0)");
    TextOption &frames = addText(*render, renderText, "--frames", "frames",
                                 "Render frames A-B (default: every frame a pattern finds)");
    frame.option->excludes(frames.option);
    addText(*render, renderText, "--fps", "fps",
            "Frame rate: a number (24) or a ratio (24000/1001); default 24");
    addText(*render, renderText, "--downsample", "downsample",
            "Render at 1/N resolution, as a host preview does");
    addText(*render, renderText, "--layer", "layer",
            "W,H: the full layer the input is a region of");
    addText(*render, renderText, "--origin", "origin",
            "X,Y: the host's originX, originY of the input in the layer (a pixel's place in the "
            "layer is its column minus X, its row minus Y)");
    addText(*render, renderText, "--threads", "threads",
            "Frames rendered at once (default: one per processor)");
    addText(*render, renderText, "--size", "size",
            "W,H of the built-in image (default 640,360)");
    addText(*render, renderText, "--params", "params", "Read the parameters from a project file");
    addText(*render, renderText, "--save-params", "save-params",
            "Write the parameters to a project file");
    addText(*render, renderText, "--module", "module", "The plug-in module to load");

    // describe
    CLI::App *describe = app.add_subcommand("describe", "Show what the host sees of the module");
    describe->footer(kDescribeExamples);
    std::map<std::string, TextOption> describeText;
    addText(*describe, describeText, "--variant", "variant", "fixed or float (default float)");
    addText(*describe, describeText, "--noise", "noise",
            "The noise type to show Grain Size greyed or not for");
    addText(*describe, describeText, "--module", "module", "The plug-in module to load");

    // demo
    CLI::App *demo = app.add_subcommand(
        "demo", "Render a contact sheet of every noise kind and a few frames of animation");
    demo->footer(kDemoExamples);
    std::map<std::string, TextOption> demoText;
    addText(*demo, demoText, "-o,--output", "output", "Folder for vozezuva-demo.png (default .)");
    addText(*demo, demoText, "--variant", "variant", "fixed or float (default float)");
    addText(*demo, demoText, "--module", "module", "The plug-in module to load");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << (app.get_subcommands().empty() ? app.help() : app.get_subcommands().front()->help());
        return kExitSuccess;
    } catch (const CLI::ParseError &error) {
        const auto used = app.get_subcommands();
        return fail(used.empty() ? "" : used.front()->get_name().c_str(),
                    firstLine(error.what()) + " (see --help)", kExitUsageError);
    }

    const char *command = render->parsed() ? "render" : describe->parsed() ? "describe" : "demo";
    try {
        const auto moduleOf = [](std::map<std::string, TextOption> &options) {
            return options["module"].given().value_or(vozezuva::standin::defaultModulePath());
        };
        if (render->parsed()) {
            RenderOptions options;
            options.input = renderText["input"].given();
            options.output = renderText["output"].given();
            options.variant = renderText["variant"].given();
            options.noise = renderText["noise"].given();
            for (const SliderOption &slider : kSliderOptions) {
                if (auto text = renderText[slider.option].given()) options.sliders[slider.option] = *text;
            }
            options.frame = renderText["frame"].given();
            options.frames = renderText["frames"].given();
            options.fps = renderText["fps"].given();
            options.downsample = renderText["downsample"].given();
            options.layer = renderText["layer"].given();
            options.origin = renderText["origin"].given();
            options.threads = renderText["threads"].given();
            options.size = renderText["size"].given();
            options.params = renderText["params"].given();
            options.saveParams = renderText["save-params"].given();
            options.module = renderText["module"].given();
            return runRender(options);
        }
        if (describe->parsed()) {
            const Variant &variant =
                parseVariant("--variant", describeText["variant"].given().value_or("float"));
            EffectSession session(moduleOf(describeText), variant);
            if (auto noise = describeText["noise"].given()) {
                session.effect().params().setConstant(
                    kParamNoise, parseNoiseType(*noise, session.declared(kParamNoise)));
            }
            std::cout << describeEffect(session);
            return kExitSuccess;
        }
        const Variant &variant =
            parseVariant("--variant", demoText["variant"].given().value_or("float"));
        EffectSession session(moduleOf(demoText), variant);
        installInterruptCleanup();
        std::cout << runDemo(session, demoText["output"].given().value_or(".")) << "\n";
        return kExitSuccess;
    } catch (const UsageError &error) {
        return fail(command, error.what(), kExitUsageError);
    } catch (const RuntimeFailure &error) {
        return fail(command, error.what(), kExitRuntimeFailure);
    } catch (const std::exception &error) {
        return fail(command, error.what(), kExitRuntimeFailure);
    }
}
