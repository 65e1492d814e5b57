/*
 * Turns command-line options into a RenderPlan that is ready to run, or throws UsageError at the
 * first thing that does not fit. planFrames drives it for renders and previews alike: option
 * syntax first, then the frame list, the inputs, the geometry and the output paths, and after
 * those the effect session with its parameters. The tasks are built last from the frame, input and
 * output lists, which run in parallel by index. The thread count is lowered at the end, when the
 * number of tasks and the memory of a frame are known.
 */
#include "cli/jobs/render_plan.h"
#include "cli/io/image_header.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "cli/io/atomic_output.h"
#include "cli/io/builtin_image.h"
#include "cli/io/readable_file.h"
#include "cli/io/reader_process.h"
#include "cli/jobs/input_plate.h"
#include "cli/limits/memory_budget.h"
#include "cli/options/byte_size.h"
#include "cli/cli_error.h"
#include "cli/farm/render_task.h"
#include "cli/options/effect_settings.h"
#include "cli/options/frame_pattern.h"
#include "cli/io/image_file.h"
#include "cli/jobs/requested_frames.h"
#include "cli/options/project_file.h"
#include "cli/options/value_syntax.h"
#include "cli/options/variant.h"
#include "cli/plates/output_settings.h"
#include "cli/plates/plate.h"
#include "standin/plugin_module.h"
#include "standin/worker_pool.h"

namespace vozezuva::cli {
namespace {

// Limits that keep every size, position and product of them inside the host's
// 32-bit fields.
constexpr int64_t kMaxImageSide = 1 << 20;
constexpr int64_t kMaxDownsample = 64;
// Also bounds the task count in capThreads before it is narrowed to int.
constexpr int64_t kMaxThreads = 1024;

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Resolves links and dots in the part of the path that exists and tidies the rest, so an output
// not yet written can still be compared with an input. On an error the path is compared as it was
// given.
std::string canonical(const std::string &path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The variant: as given, else the project file's, else the floating one.
const Variant &chooseVariant(const RenderOptions &options, const std::optional<ProjectFile> &project) {
    // A project exists only when --params was given, so options.params can be dereferenced in the
    // message below.
    if (options.variant) {
        const Variant &chosen = parseVariant("--variant", *options.variant);
        if (project && project->variant != chosen.name) {
            throw UsageError("--variant " + *options.variant + ": the project file " +
                             *options.params + " holds values for variant " + project->variant +
                             "; allowed " + project->variant + " (or leave --variant out)");
        }
        return chosen;
    }
    return parseVariant("--variant", project ? project->variant : kVariants.front().name);
}

// The frames to render, and the pattern that names their input files; without a pattern the frames
// share one still or the built-in image.
struct FramePlan {
    std::vector<int32_t> frames;
    std::optional<FramePattern> inputPattern;
};

// Requested frames win over what is on disk. A pattern without a request takes the files it finds,
// and anything else is the single frame 0. Requested frames of a pattern are not looked up here;
// checkInputs reports the missing ones.
FramePlan chooseFrames(const RenderOptions &options) {
    FramePlan plan;
    if (options.input) {
        requireOnePlaceholder("INPUT", *options.input);
        plan.inputPattern = FramePattern::find(*options.input);
    }
    std::optional<FrameRange> range = requestedFrames(options.frame, options.frames);
    // The chunk is cut out before the count is checked, so the check applies to this chunk's
    // frames and not to the whole range.
    if (options.chunk) range = chunkOfRender(options, range.value_or(FrameRange{}));
    if (range) checkFrameCount(*range, options.frames);
    if (range) {
        // The 64-bit counter can step past a last frame of 2147483647, where a 32-bit one would
        // overflow before the loop could end.
        for (int64_t f = range->first; f <= range->last; ++f) plan.frames.push_back(static_cast<int32_t>(f));
    } else if (plan.inputPattern) {
        plan.frames = plan.inputPattern->existingFrames();
        if (plan.frames.empty()) {
            throw UsageError(*options.input + ": no file matches the frame-number pattern; allowed "
                             "a pattern whose folder holds its frames, or --frames A-B");
        }
    } else {
        plan.frames.push_back(0);
    }
    return plan;
}

// Applies --params, then --noise and every slider option over it.
void setParameters(const RenderOptions &options, const std::optional<ProjectFile> &project,
                   const FrameRate &rate, EffectSession &session) {
    standin::ParamStore &params = session.effect().params();
    if (project) {
        applyProjectFile(*project, *options.params, session.effect().declaredRecords(), rate, params);
    }
    if (options.noise) {
        params.setConstant(kParamNoise, parseNoiseType(*options.noise, session.declared(kParamNoise)));
    }
    // Goes through the table of sliders, so the order on the command line has no effect, and a
    // slider not given keeps what the store already holds.
    for (const SliderOption &slider : kSliderOptions) {
        const auto given = options.sliders.find(slider.option);
        if (given == options.sliders.end()) continue;
        const SliderSetting setting = parseSliderSetting(slider.option, given->second);
        applySliderSetting(params, session.declared(slider.id), slider, given->second, setting,
                           rate.step);
    }
    // A host tells the plug-in when the noise type may have changed, so that it
    // greys Grain Size as it should.
    session.effect().updateParamUi();
}

// The common size of the inputs and the memory figure that capThreads divides the budget by.
struct InputShape {
    ImageSize size;
    uint64_t frameBytes = 0;  // what one frame holds while it renders
};

// Reads the still (or makes the built-in image) and checks every sequence frame:
// each must exist, be readable and have the first frame's size.
InputShape checkInputs(const RenderOptions &options, const FramePlan &frames, RenderPlan &plan,
                       std::vector<std::string> &inputPaths) {
    const ReaderSettings &reader = plan.job.reader;
    if (!options.input) {
        ImageSize size{kBuiltinWidth, kBuiltinHeight};
        if (options.size) {
            const IntPair pair = parseIntPair("--size", *options.size, 1, 16384);
            size = {pair.first, pair.second};
        }
        const uint64_t bytes = frameBytes(size.width, size.height);
        // Has to come before builtinImage, which would otherwise allocate the image that the limit
        // is meant to refuse.
        if (bytes > reader.limits.memoryBytes) {
            throw UsageError("--size " + options.size.value_or("") + ": a frame needs " +
                             byteText(bytes) + "; allowed at most " +
                             byteText(reader.limits.memoryBytes) + " (--memory-limit)");
        }
        plan.still = std::make_unique<standin::Image>(builtinImage(size.width, size.height));
        plan.stillPlate = std::make_unique<plates::Plate>(plates::plateFromImage(*plan.still));
        return {size, bytes};
    }
    if (options.size) {
        throw UsageError("--size " + *options.size +
                         ": sets the size of the built-in image only; allowed without an INPUT");
    }
    if (!frames.inputPattern) {
        // The still is read once, here, and its path is not put into the tasks: with --frames 1-5
        // five tasks render from this one plate.
        plan.stillPlate = std::make_unique<plates::Plate>(readInputPlate(*options.input, plan.job));
        inputPaths.push_back(*options.input);
        const cli::ImageHeader &desc = headerOf(plan.stillPlate->image);
        return {{desc.width, desc.height}, frameBytes(desc)};
    }
    // All names are looked up before any header is read, so a gap in the sequence is reported with
    // its frame number.
    for (std::size_t i = 0; i < frames.frames.size(); ++i) {
        const std::string path = frames.inputPattern->pathFor(frames.frames[i]);
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            throw UsageError(path + ": no such file (frame " + std::to_string(frames.frames[i]) +
                             " of " + *options.input + "); allowed frames whose files exist");
        }
        inputPaths.push_back(path);
    }
    // Only headers are read while planning; the pixels of a sequence are read frame by frame
    // during the render.
    const std::vector<cli::ImageHeader> headers = readHeadersIsolated(inputPaths, reader);
    // Needs at least one frame, as does the message below, which names the first frame as the one
    // the others are measured against.
    InputShape shape{{headers[0].width, headers[0].height}, 0};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const ImageSize size{headers[i].width, headers[i].height};
        if (size.width != shape.size.width || size.height != shape.size.height) {
            throw UsageError(inputPaths[i] + ": " + sizeText(size.width, size.height) +
                             ", but frame " + std::to_string(frames.frames[0]) + " is " +
                             sizeText(shape.size.width, shape.size.height) +
                             "; allowed only frames of one size");
        }
        // Frames of equal size can still need different amounts of memory, so the largest one
        // counts.
        shape.frameBytes = std::max(shape.frameBytes, frameBytes(headers[i]));
    }
    return shape;
}

// Fewer render threads than asked when their frames would not fit in memory.
void capThreads(const InputShape &shape, RenderPlan &plan) {
    // The tighter of the user's limit and the memory available now.
    const uint64_t budget = std::min(plan.job.reader.limits.memoryBytes, availableMemoryBytes());
    const int requested = plan.job.threads;
    const int frames = static_cast<int>(std::min<std::size_t>(plan.job.tasks.size(), kMaxThreads));
    // Threads beyond the number of frames only split frames into bands, so what must fit is one
    // frame per busy worker. With 16 threads and 3 frames the question is whether 3 fit: if so the
    // job keeps all 16, and if only 2 fit it drops to 2. The lower bound of 1 covers a plan whose
    // tasks were all skipped.
    const int fit = threadsForMemory(std::min(requested, std::max(frames, 1)), shape.frameBytes, budget);
    if (fit < std::min(requested, std::max(frames, 1))) {
        plan.warnings.push_back("--threads " + std::to_string(requested) + ": lowered to " +
                                std::to_string(fit) + ": a frame needs " +
                                byteText(shape.frameBytes) + " and " + byteText(budget) +
                                " of memory is available");
        plan.job.threads = fit;
    }
}

// Where each frame goes; refuses names that cannot hold the frames, outputs
// that would overwrite an input, and folders that cannot take the files.
std::vector<std::string> planOutputs(const std::string &output,
                                     const std::vector<int32_t> &frames,
                                     const std::vector<std::string> &inputPaths) {
    const std::optional<FramePattern> pattern = FramePattern::find(output);
    // A fixed name is fine for one frame; with more, each would replace the one before.
    if (!pattern && frames.size() > 1) {
        throw UsageError("-o " + output + ": " + std::to_string(frames.size()) +
                         " frames need a frame-number pattern in the output name; allowed "
                         "names like out.####.png or out.%04d.png");
    }
    if (!canWriteImageFormat(output)) {
        throw UsageError("-o " + output + ": no image format is known for this file name; allowed "
                         "an extension such as .png, .tif, .exr, .jpg, .dpx or .tga");
    }
    requireOutputFolder(pattern ? pattern->pathFor(frames.front()) : output);
    std::set<std::string> inputs;
    for (const std::string &path : inputPaths) inputs.insert(canonical(path));

    std::vector<std::string> outputs;
    for (int32_t frame : frames) {
        const std::string path = pattern ? pattern->pathFor(frame) : output;
        // Compares resolved paths, so ./a.png and a.png count as the same file. For a sequence
        // each output is held against the inputs of all frames, not just its own, because another
        // worker may still have to read the file.
        if (inputs.count(canonical(path)) != 0) {
            throw UsageError("-o " + output + ": would overwrite the input " + path +
                             "; allowed an output that is not an input file");
        }
        for (const std::string &input : inputPaths) refuseOverwritingInput(input, path);
        std::error_code error;
        if (pattern && std::filesystem::is_directory(path, error)) {
            throw UsageError(path + ": is a folder (frame " + std::to_string(frame) +
                             " of -o " + output + "); allowed output file names");
        }
        outputs.push_back(path);
    }
    return outputs;
}

// Fills in full-resolution values. The two given flags decide whether they last: without --layer
// or --origin, renderTask replaces the matching pair with what the plate's own geometry says.
void planGeometry(const RenderOptions &options, const ImageSize &input, RenderSetup &setup) {
    if (options.downsample) {
        setup.downsample = parseBoundedInt("--downsample", *options.downsample, 1, kMaxDownsample);
    }
    // The origin goes to the plug-in as the host's originX and originY,
    // unchanged; the plug-in measures a pixel's place in the layer as its
    // column minus originX (and row minus originY), so it may be negative.
    if (options.origin) {
        const IntPair origin = parseIntPair("--origin", *options.origin, -kMaxImageSide, kMaxImageSide);
        setup.originX = origin.first;
        setup.originY = origin.second;
    }
    setup.layerWidth = input.width;
    setup.layerHeight = input.height;
    setup.layerGiven = options.layer.has_value();
    setup.originGiven = options.origin.has_value();
    if (options.layer) {
        const IntPair layer = parseIntPair("--layer", *options.layer, 1, kMaxImageSide);
        setup.layerWidth = layer.first;
        setup.layerHeight = layer.second;
    }
}

// The plan of both commands. A render writes its frames, so it needs an output
// (or only saves parameters); a preview shows them and lists every frame with
// its input and no output path.
RenderPlan planFrames(const RenderOptions &options, bool writesFrames) {
    if (writesFrames && !options.output && !options.saveParams) {
        throw UsageError("-o OUTPUT is required; allowed leaving it out only with --save-params FILE");
    }
    // Syntax first, so a typo is reported before the module is loaded.
    std::optional<ProjectFile> project;
    if (options.params) {
        requireReadableFile("--params", *options.params);
        project = readProjectFile(*options.params);
    }
    const Variant &variant = chooseVariant(options, project);
    // The project file's rate replaces the default one, and --fps replaces both.
    FrameRate rate = project ? project->rate : FrameRate{};
    if (options.fps) rate = parseFrameRate("--fps", *options.fps);
    // Parsed for the errors alone; setParameters parses the same texts again once the session
    // exists.
    for (const auto &[option, text] : options.sliders) parseSliderSetting(option, text);

    RenderPlan plan;
    plan.job.setup.rate = rate;
    plan.job.threads = options.threads
                           ? parseBoundedInt("--threads", *options.threads, 1, kMaxThreads)
                           : defaultThreadCount();
    plan.job.reader.limits.memoryBytes = options.memoryLimit
                                             ? parseByteSize("--memory-limit", *options.memoryLimit)
                                             : defaultMemoryLimit();
    if (options.readTimeLimit) {
        plan.job.reader.timeLimitSeconds = parseSeconds("--read-time-limit", *options.readTimeLimit);
    }
    plan.job.keepGoing = options.keepGoing;
    if (options.output) requireOnePlaceholder("-o", *options.output);
    plan.job.plates = plates::parsePlateSettings(options.plates);
    // The level is checked here and not kept, so a bad one is refused before any frame renders.
    // Other formats leave this to their writer.
    if (options.output && plates::formatNameOf(*options.output) == "png") {
        plates::pngLevel("--compression", plan.job.plates.output.compression);
    }
    const FramePlan frames = chooseFrames(options);
    // Looks at the last frame only, which relies on the list being in ascending order and not
    // empty.
    checkFrameTimes(frames.frames.back(), rate);
    // planOutputs would refuse this too, but only after checkInputs has read the header of every
    // frame.
    if (options.output && frames.inputPattern && !FramePattern::find(*options.output) &&
        frames.frames.size() > 1) {
        throw UsageError("-o " + *options.output + ": the input " + *options.input +
                         " is a frame-number pattern of " + std::to_string(frames.frames.size()) +
                         " frames; allowed an output pattern such as out.####.png");
    }

    std::vector<std::string> inputPaths;
    // The reader limits and plate settings must be in plan.job by now, because checkInputs reads
    // through them.
    const InputShape inputShape = checkInputs(options, frames, plan, inputPaths);
    planGeometry(options, inputShape.size, plan.job.setup);
    std::vector<std::string> outputs;
    if (options.output) outputs = planOutputs(*options.output, frames.frames, inputPaths);
    // The path is only checked here; the text to save is made at the end, after the parameters are
    // set.
    if (options.saveParams) {
        requireOutputFolder(*options.saveParams);
        for (const std::string &input : inputPaths) refuseOverwritingInput(input, *options.saveParams);
    }

    // Comes after the checks on frames and files, so their errors do not wait for a module to
    // load. setParameters needs the session for the declared parameters.
    plan.session = std::make_unique<EffectSession>(
        options.module ? *options.module : standin::defaultModulePath(), variant);
    setParameters(options, project, rate, *plan.session);

    // The job borrows these from the plan's unique_ptrs. Moving the plan keeps the pointers valid,
    // since the images stay where they are on the heap, but the plan must outlive the job's use of
    // them.
    plan.job.still = plan.still.get();
    plan.outputs = outputs;
    plan.job.stillPlate = plan.stillPlate.get();
    // A render with --save-params and no output has an empty output list and so gets no tasks,
    // though its frames were still chosen and checked.
    const std::size_t taskCount = writesFrames ? outputs.size() : frames.frames.size();
    for (std::size_t i = 0; i < taskCount; ++i) {
        // Outputs appear whole or not at all, so one that exists is complete.
        std::error_code error;
        // Skipped frames stay in plan.outputs and are only left out of the tasks.
        if (writesFrames && options.skipExisting && std::filesystem::exists(outputs[i], error)) {
            ++plan.skipped;
            continue;
        }
        FrameTask task;
        task.frame = frames.frames[i];
        // Left empty for a still, which tells renderTask to copy the job's plate.
        if (frames.inputPattern) task.inputPath = inputPaths[i];
        if (writesFrames) task.outputPath = outputs[i];
        plan.job.tasks.push_back(task);
    }
    // Runs after the tasks are built, so skipped frames do not count when threads are matched to
    // memory.
    capThreads(inputShape, plan);
    // Taken from the parameter store, so the text holds the project file's values with the command
    // line's options already applied over them.
    if (options.saveParams) {
        plan.saveParamsPath = options.saveParams;
        plan.projectText = projectFileText(variant.name, variant.matchName, rate,
                                           plan.session->effect().declaredRecords(),
                                           plan.session->effect().params());
    }
    return plan;
}

}  // namespace

int defaultThreadCount() {
    // The processors this process may use, not the machine's: under taskset or a
    // container's CPU set, a thread for each of the machine's processors would
    // only queue behind the others.
    return static_cast<int>(std::min<int64_t>(standin::usableProcessors(), kMaxThreads));
}

RenderPlan planRender(const RenderOptions &options) { return planFrames(options, true); }

RenderPlan planPreview(const RenderOptions &options) { return planFrames(options, false); }

}  // namespace vozezuva::cli
