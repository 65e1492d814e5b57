/*
 * Declares, reads and runs the options of a render. Options travel as text: the add functions
 * register them under keys, readRenderOptions copies them by the same keys into a RenderOptions,
 * and planRender turns that into a plan with the job, its warnings and its output paths.
 * RenderCommand::run then carries out the plan, and other commands reuse the declaring and reading
 * functions for their own renders. A key must be spelled the same where it is declared and where
 * it is read, since an unknown key reads as an option that was not given.
 */
#include "cli/commands/render_command.h"

#include <signal.h>
#include <string.h>

#include <cstdio>

#include "cli/cli_error.h"
#include "cli/farm/render_task.h"
#include "cli/io/atomic_output.h"
#include "cli/io/temporary_file.h"
#include "cli/jobs/render_job.h"
#include "cli/options/effect_settings.h"
#include "cli/session/command_line.h"
#include "cli/session/warnings.h"

namespace vozezuva::cli {
namespace {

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
  vozezuva render plate.####.exr -o out/noisy.####.exr --frames 1-500 --skip-existing
      after an interrupted run: renders only the frames whose output is missing

Slider options take a constant or keyframes FRAME:VALUE,FRAME:VALUE,... (linear
between keys, held before the first and after the last). Strengths are percent.
)";

}  // namespace

// Each entry stores its text in the map that the caller passes, and CLI11 writes into that entry
// during parsing. The map must therefore stay alive and in place until the command line has been
// parsed and read.
void addLookOptions(CLI::App &command, TextOptions &text) {
    addText(command, text, "--variant", "variant",
            "fixed (VARE Vozezuva, FilterMain) or float (VARE Vozezuva2, main_new); default float");
    addText(command, text, "--noise", "noise",
            "uniform, squared, grain, or a noise type 1 to 7 (4 to 7 are smooth noise)");
    // The sliders from here to --speed use the option name, dashes included, as their key, because
    // readRenderOptions looks them up by the option field of kSliderOptions. A key without the
    // dashes would make the slider's value silently disappear.
    addText(command, text, "--hue", "--hue", "Hue noise in percent (100 = 360 degrees)");
    addText(command, text, "--lightness", "--lightness", "Lightness noise in percent");
    addText(command, text, "--saturation", "--saturation", "Saturation noise in percent");
    addText(command, text, "--grain-size", "--grain-size", "Grain size, 0 to 10 (default 1)");
    addText(command, text, "--speed", "--speed", "Noise Animation Speed, 0 to 200 (default 24)");
    addText(command, text, "--fps", "fps",
            "Frame rate: a number (24) or a ratio (24000/1001); default 24");
    addText(command, text, "--downsample", "downsample",
            "Render at 1/N resolution, as a host preview does");
    addText(command, text, "--layer", "layer", "W,H: the full layer the input is a region of");
    addText(command, text, "--origin", "origin",
            "X,Y: the host's originX, originY of the input in the layer (a pixel's place in the "
            "layer is its column minus X, its row minus Y)");
    addText(command, text, "--size", "size", "W,H of the built-in image (default 640,360)");
    addText(command, text, "--params", "params", "Read the parameters from a project file");
    addText(command, text, "--module", "module", "The plug-in module to load");
}

void addPlateOptions(CLI::App &command, TextOptions &text) {
    addText(command, text, "--colorspace", "colorspace",
            "The input's colour space (linear, sRGB, or a name of the $OCIO configuration); "
            "default: as the file says, else linear for half and float, sRGB for integers");
    addText(command, text, "--alpha", "alpha",
            "premultiplied or straight: how the input's alpha is meant (default: as the file "
            "says; OpenEXR is always premultiplied)");
    addText(command, text, "--bpc", "bpc",
            "8: write the module's 8-bit result, as a host's 8-bpc project renders; plate "
            "(default): the plate plus the module's change, at the plate's depth");
    addText(command, text, "-d,--data-format", "data-format",
            "The output's pixel type: uint8, uint10, uint12, uint16, uint32, half, float "
            "(default: the input's)");
    addText(command, text, "--compression", "compression",
            "NAME or NAME:LEVEL as the format names it: zip, piz, dwaa:45, lzw, none, ...; "
            "for PNG zip:0 to zip:9 (default zip:1)");
    addText(command, text, "--quality", "quality", "Compression quality 1 to 100 (JPEG, WebP)");
    addText(command, text, "--png-filter", "png-filter",
            "PNG row filter: none, sub, up (default), average, paeth, all");
}

// Each field stays empty when its option was not given or not declared, which keeps "use the
// default" apart from a typed value. A misspelled value passes through here unchecked.
plates::PlateOptionTexts readPlateOptions(const TextOptions &text) {
    plates::PlateOptionTexts plates;
    plates.colorspace = givenText(text, "colorspace");
    plates.alpha = givenText(text, "alpha");
    plates.bpc = givenText(text, "bpc");
    plates.dataFormat = givenText(text, "data-format");
    plates.compression = givenText(text, "compression");
    plates.quality = givenText(text, "quality");
    plates.pngFilter = givenText(text, "png-filter");
    return plates;
}

// Copies texts without checking them, so it can serve commands that declare only some of these
// keys. Preview, for example, declares no "threads", and that field is then simply empty.
RenderOptions readRenderOptions(const TextOptions &text) {
    RenderOptions options;
    options.input = givenText(text, "input");
    options.output = givenText(text, "output");
    options.variant = givenText(text, "variant");
    options.noise = givenText(text, "noise");
    // Only sliders that were given get an entry, so a missing key in options.sliders means "not
    // typed" and differs from a typed 0. With --hue 10 alone the map holds the single pair "--hue"
    // and "10".
    for (const SliderOption &slider : kSliderOptions) {
        if (auto value = givenText(text, slider.option)) options.sliders[slider.option] = *value;
    }
    options.frame = givenText(text, "frame");
    options.frames = givenText(text, "frames");
    options.chunk = givenText(text, "chunk");
    options.fps = givenText(text, "fps");
    options.downsample = givenText(text, "downsample");
    options.layer = givenText(text, "layer");
    options.origin = givenText(text, "origin");
    options.threads = givenText(text, "threads");
    options.size = givenText(text, "size");
    options.params = givenText(text, "params");
    options.saveParams = givenText(text, "save-params");
    options.module = givenText(text, "module");
    options.memoryLimit = givenText(text, "memory-limit");
    options.readTimeLimit = givenText(text, "read-time-limit");
    // A flag's given text is empty, so only its presence counts, not its content.
    options.skipExisting = givenText(text, "skip-existing").has_value();
    options.keepGoing = givenText(text, "keep-going").has_value();
    options.plates = readPlateOptions(text);
    return options;
}

RenderCommand::RenderCommand(CLI::App &parent)
    : Command(parent.add_subcommand("render", "Render one frame or a frame range")) {
    app_->footer(kRenderExamples);
    addText(*app_, text_, "input", "input",
            "Input image or frame pattern (plate.####.png, plate.%04d.png); the built-in image "
            "when left out");
    addText(*app_, text_, "-o,--output", "output", "Output image, or a frame pattern for a range");
    addLookOptions(*app_, text_);
    // The two references stay valid while more options are added, because inserting into a
    // std::map does not move its existing entries.
    TextOption &frame = addText(*app_, text_, "--frame", "frame", "Render frame N (default 0)");
    TextOption &frames = addText(*app_, text_, "--frames", "frames",
                                 "Render frames A-B (default: every frame a pattern finds)");
    // With both options on the command line CLI11 reports the conflict while parsing, before run
    // is called.
    frame.option->excludes(frames.option);
    addText(*app_, text_, "--chunk", "chunk",
            "K/N: render only chunk K of N of the --frames range (K from 1) and write its "
            "manifest beside the outputs, as a farm task does");
    addText(*app_, text_, "--threads", "threads",
            "Threads: frames at once, and bands of each frame when the frames are fewer "
            "(default: one per processor)");
    addText(*app_, text_, "--save-params", "save-params", "Write the parameters to a project file");
    addFlag(*app_, text_, "--skip-existing", "skip-existing",
            "Render only the frames whose output file is missing (resumes an interrupted run)");
    addFlag(*app_, text_, "--keep-going", "keep-going",
            "After a failed frame, render the others; list the failed frames at the end");
    addText(*app_, text_, "--memory-limit", "memory-limit",
            "Most memory one frame may need, e.g. 4G (default: half of the machine's memory)");
    addText(*app_, text_, "--read-time-limit", "read-time-limit",
            "Seconds one input file may take to read (default 120)");
    addPlateOptions(*app_, text_);
}

// Planning comes first, so whatever planRender rejects by throwing stops the command before this
// method removes stale files or writes anything. The options are kept because the chunk manifest
// at the end needs them as well as the plan.
int RenderCommand::run() {
    const RenderOptions options = readRenderOptions(text_);
    RenderPlan plan = planRender(options);
    for (const std::string &warning : plan.warnings) warnOnce(warning);
    // Files that runs killed before they could finish left for these outputs.
    removeStaleTemporaryFiles(plan.outputs);
    // The project file is written before the first frame, so it is there even if the render is
    // interrupted later, and also when no frame is left to render.
    if (plan.saveParamsPath) writeTextAtomically(*plan.saveParamsPath, plan.projectText);
    // The task list can be empty, for instance when --skip-existing finds each output in place.
    // Then no interrupt handler is installed and no job runs, but the command still succeeds.
    if (!plan.job.tasks.empty()) {
        const int total = static_cast<int>(plan.job.tasks.size());
        const int skipped = plan.skipped;
        // Frames count as written once renamed into place; the handler stops
        // every rename before it counts them.
        const int writtenBefore = completedOutputs();
        // The counts are captured by value, so the handler does not depend on this method's local
        // variables. Subtracting writtenBefore leaves out outputs completed before the job, since
        // completedOutputs counts for the whole process. After 37 of 100 tasks, with 20 frames
        // skipped, an interrupt from the keyboard gives "interrupted by SIGINT: 37 of 100 frames
        // written (20 more were there already)"; sigabbrev_np returns "INT" without the prefix,
        // which is why "SIG" is added by hand.
        installInterruptCleanup([writtenBefore, total, skipped](int signal) {
            std::string line = std::string("vozezuva render: error: interrupted by SIG") +
                               sigabbrev_np(signal) + ": " +
                               std::to_string(completedOutputs() - writtenBefore) + " of " +
                               std::to_string(total) + " frames written";
            if (skipped > 0) line += " (" + std::to_string(skipped) + " more were there already)";
            return line + "; to finish: " + commandLineWith("--skip-existing");
        });
        // The callback has to be set before runRenderJob is called. It writes to standard error in
        // the same form as the interrupt message.
        plan.job.frameFailed = [](const std::string &line) {
            std::fprintf(stderr, "vozezuva render: error: %s\n", line.c_str());
        };
        runRenderJob(plan.session->effect(), plan.job);
    }
    // This stands outside the task check so that a chunk whose frames were all there already still
    // gets its manifest. It comes after the job, so an exception from runRenderJob leaves this
    // run's manifest unwritten.
    if (options.chunk) writeTaskManifest(options, plan);
    return kExitSuccess;
}

}  // namespace vozezuva::cli
