#include "cli/preview/preview_session.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "cli/cli_error.h"
#include "cli/io/atomic_output.h"
#include "cli/options/project_file.h"
#include "cli/preview/canvas_bytes.h"
#include "cli/preview/controls_json.h"
#include "cli/preview/frame_render.h"
#include "cli/preview/look_json.h"
#include "cli/preview/param_edit.h"
#include "cli/preview/render_command_line.h"

namespace vozezuva::cli::preview {

using nlohmann::json;

void checkPreviewDownsample(const std::string &what, int32_t downsample) {
    if (downsample != 1 && downsample != 2 && downsample != 4) {
        throw UsageError(what + " " + std::to_string(downsample) +
                         ": not a preview resolution; allowed 1 (full), 2 (half) or 4 (quarter)");
    }
}

PreviewSession::PreviewSession(SessionOptions options)
    : options_(std::move(options)), plan_(planPreview(options_.render)) {
    checkPreviewDownsample("--downsample", plan_.job.setup.downsample);
    frames_ = std::make_unique<FrameSource>(plan_.job);
}

json PreviewSession::describe() {
    std::lock_guard<std::mutex> lock(effectMutex_);
    const FrameRate &rate = plan_.job.setup.rate;
    const EffectSession &session = *plan_.session;
    const RenderOptions &given = options_.render;
    json description = {
        {"variant", session.variant().name},
        {"matchName", session.variant().matchName},
        {"input", given.input ? std::filesystem::path(*given.input).filename().string()
                              : std::string("built-in image")},
        {"width", frames_->width()},
        {"height", frames_->height()},
        {"frames", frames_->frames()},
        {"timeScale", rate.timeScale},
        {"frameStep", rate.step},
        {"downsample", plan_.job.setup.downsample},
        {"savePath", options_.savePath},
        {"controls", controlsJson(plan_.session->effect().declaredRecords())},
    };
    description["look"] = lookJson(plan_.session->effect(), rate, frames_->frames().front());
    return description;
}

json PreviewSession::look(int32_t frame) {
    std::lock_guard<std::mutex> lock(effectMutex_);
    return lookJson(plan_.session->effect(), plan_.job.setup.rate, frame);
}

json PreviewSession::edit(const json &change, int32_t frame) {
    std::lock_guard<std::mutex> lock(effectMutex_);
    applyEdit(*plan_.session, change, plan_.job.setup.rate);
    return lookJson(plan_.session->effect(), plan_.job.setup.rate, frame);
}

PageFrame PreviewSession::plate(int32_t frame, int32_t downsample) {
    checkPreviewDownsample("resolution", downsample);
    const auto prepared = frames_->prepared(frame, downsample);
    PageFrame page;
    page.frame = frame;
    page.width = prepared->image.width;
    page.height = prepared->image.height;
    page.bytes = canvasBytes(prepared->image);
    return page;
}

PageFrame PreviewSession::render(int32_t frame, int32_t downsample) {
    checkPreviewDownsample("resolution", downsample);
    PageFrame page;
    page.frame = frame;
    const RenderSlot::Turn turn = slot_.wait();
    if (turn.superseded()) {
        page.superseded = true;
        return page;
    }
    const auto prepared = frames_->prepared(frame, downsample);
    const standin::RenderRequest request =
        requestFor(prepared->setup, frame, prepared->fullWidth, prepared->fullHeight);

    standin::Image output;
    standin::CommandResult result;
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(effectMutex_);
        result = renderFrame(plan_.session->effect(), request, prepared->image, output);
    }
    page.renderMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result.code != 0) {
        std::string what = "frame " + std::to_string(frame) +
                           ": the plug-in failed with error code " + std::to_string(result.code);
        if (!result.message.empty()) what += ": " + result.message;
        throw RuntimeFailure(what);
    }
    page.width = output.width;
    page.height = output.height;
    page.bytes = canvasBytes(output);
    return page;
}

std::string PreviewSession::projectText() {
    std::lock_guard<std::mutex> lock(effectMutex_);
    const EffectSession &session = *plan_.session;
    return projectFileText(session.variant().name, session.variant().matchName,
                           plan_.job.setup.rate, plan_.session->effect().declaredRecords(),
                           plan_.session->effect().params());
}

std::string PreviewSession::save() {
    writeTextAtomically(options_.savePath, projectText());
    return options_.savePath;
}

std::string PreviewSession::commandLine() {
    std::lock_guard<std::mutex> lock(effectMutex_);
    CommandLineSource source{options_.program, &options_.render, plan_.job.setup.rate,
                             frames_->frames().size()};
    return renderCommandLine(source, plan_.session->effect());
}

}  // namespace vozezuva::cli::preview
