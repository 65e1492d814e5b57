/*
 * Serves a farm task at both ends of its render: chunkOfRender picks the frames beforehand, and
 * writeTaskManifest records them afterwards. Both derive the chunk from the same option texts, so
 * they agree without passing it along. The manifest's digests come from reading the files back
 * from disk, and it is written last: a frame that cannot be read throws before that, so a manifest
 * written here lists its whole chunk.
 */
#include "cli/farm/render_task.h"

#include <cstdio>
#include <filesystem>

#include "cli/cli_error.h"
#include "cli/farm/chunk.h"
#include "cli/farm/manifest.h"
#include "cli/farm/sha256.h"
#include "cli/io/atomic_output.h"
#include "cli/options/frame_pattern.h"
#include "cli/options/project_file.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {
namespace {

std::string hexVersion(uint32_t value) {
    char buffer[16];
    // 527872 gives "0x00080E00": ten characters and the terminator, which fit the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

std::string digestOrFail(const std::string &path, const std::string &what) {
    const std::optional<std::string> digest = sha256OfFile(path);
    if (!digest) throw RuntimeFailure("cannot read back " + what + " " + path + " for the manifest");
    return *digest;
}

}  // namespace

FrameRange chunkOfRender(const RenderOptions &options, const FrameRange &range) {
    const std::string given = "--chunk " + *options.chunk;
    if (!options.frames) {
        throw UsageError(given + ": needs the whole range every task splits; allowed with "
                                 "--frames A-B");
    }
    if (!options.output || !FramePattern::find(*options.output)) {
        throw UsageError(given + ": writes a part of a sequence; allowed with -o and a frame-number "
                                 "pattern (out.####.png)");
    }
    return chunkFrames(range, parseChunk("--chunk", *options.chunk, range));
}

void writeTaskManifest(const RenderOptions &options, RenderPlan &plan) {
    // The pattern, --frames and --chunk are used here without testing that they are present, so
    // chunkOfRender must have accepted these same options first.
    const FramePattern output = *FramePattern::find(*options.output);
    Manifest manifest;
    manifest.commandVersion = VOZEZUVA_VERSION;
    manifest.modulePath = options.module ? *options.module : standin::defaultModulePath();
    manifest.moduleVersion = hexVersion(plan.session->globalSetupResult().output.version);
    manifest.moduleSha256 = digestOrFail(manifest.modulePath, "the module");
    if (options.params) {
        manifest.paramsFile = *options.params;
        manifest.paramsSha256 = digestOrFail(*options.params, "the project file");
    }
    const Variant &variant = plan.session->variant();
    // The look comes from the session's parameters, not from the project file, so it is recorded
    // also when no --params was given.
    manifest.lookText = projectFileText(variant.name, variant.matchName, plan.job.setup.rate,
                                        plan.session->effect().declaredRecords(),
                                        plan.session->effect().params());
    manifest.output = *options.output;
    manifest.range = parseFrameRange("--frames", *options.frames);
    manifest.chunk = parseChunk("--chunk", *options.chunk, manifest.range);

    const FrameRange frames = chunkFrames(manifest.range, manifest.chunk);
    // The counter has 64 bits because a 32-bit one would overflow after a last frame of 2147483647
    // instead of ending the loop.
    for (int64_t frame = frames.first; frame <= frames.last; ++frame) {
        const std::string path = output.pathFor(static_cast<int32_t>(frame));
        manifest.frames.push_back({static_cast<int32_t>(frame),
                                   std::filesystem::path(path).filename().string(),
                                   digestOrFail(path, "frame " + std::to_string(frame))});
    }
    writeTextAtomically(manifestPath(output, frames), manifestText(manifest));
}

}  // namespace vozezuva::cli
