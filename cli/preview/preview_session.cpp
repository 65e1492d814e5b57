/*
 * Answers the page's requests from one effect instance: look queries and edits, plates, rendered
 * frames, and the text of a project file or command line. A render goes through renderStreamed,
 * which first tries the last kept frame, then waits for the slot, prepares the plate and hands the
 * module's work to a thread that fills a stream; render takes the same path and waits for its end.
 * effectMutex_ guards the parameters, lastMutex_ the kept and spare images, and lookGeneration_
 * ties a kept frame to the look it was rendered with.
 */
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

// planPreview reads options_.render after the move, which works because options_ is declared ahead
// of plan_ and so is initialized first.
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
    // A render holds this mutex for the whole module call, so an edit waits for it and the
    // parameters do not change under the module.
    std::lock_guard<std::mutex> lock(effectMutex_);
    // Counted before the change is tried: a refused edit costs at most a render.
    lookGeneration_.fetch_add(1);
    applyEdit(*plan_.session, change, plan_.job.setup.rate);
    return lookJson(plan_.session->effect(), plan_.job.setup.rate, frame);
}

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The bytes of `view` (the whole image without one) into `page`.
void fillPage(PageFrame &page, const standin::Image &image, const std::optional<FrameView> &view) {
    page.width = image.width;
    page.height = image.height;
    page.view = view.value_or(wholeFrame(image.width, image.height));
    checkFrameView("view", page.view, image.width, image.height);
    const auto start = std::chrono::steady_clock::now();
    page.bytes = canvasBytes(image, page.view);
    page.convertMilliseconds = millisecondsSince(start);
}

}  // namespace

PageFrame PreviewSession::plate(int32_t frame, int32_t downsample, const std::optional<FrameView> &view) {
    checkPreviewDownsample("resolution", downsample);
    const auto prepared = frames_->prepared(frame, downsample);
    PageFrame page;
    page.frame = frame;
    fillPage(page, prepared->image, view);
    return page;
}

// Frame, resolution and generation must all match. If a render ran at generation 4 and an edit has
// since made it 5, the stored 4 no longer matches and null sends the caller to a new render, with
// milliseconds left untouched.
std::shared_ptr<const standin::Image> PreviewSession::lastRender(int32_t frame, int32_t downsample,
                                                                 double &milliseconds) {
    std::lock_guard<std::mutex> lock(lastMutex_);
    if (last_.image == nullptr || last_.frame != frame || last_.downsample != downsample ||
        last_.lookGeneration != lookGeneration_.load()) {
        return nullptr;
    }
    milliseconds = last_.milliseconds;
    return last_.image;
}

std::shared_ptr<standin::Image> PreviewSession::spareOutput() {
    std::lock_guard<std::mutex> lock(lastMutex_);
    // Moving out leaves spare_ null, so two renders cannot be given the same image.
    if (spare_ != nullptr) return std::move(spare_);
    return std::make_shared<standin::Image>();
}

void PreviewSession::keep(Rendered rendered) {
    std::lock_guard<std::mutex> lock(lastMutex_);
    // The replaced image becomes the spare only when nobody else holds it. Otherwise its last
    // holder frees it, and no later render writes over pixels that are still being read.
    std::shared_ptr<standin::Image> earlier = std::move(last_.image);
    last_ = std::move(rendered);
    // References to the kept frame are taken only under lastMutex_, so one
    // owner here is the last one.
    if (earlier != nullptr && earlier.use_count() == 1) spare_ = std::move(earlier);
}

StreamedFrame PreviewSession::renderStreamed(int32_t frame, int32_t downsample, const std::optional<FrameView> &view,
                                             bool packed) {
    checkPreviewDownsample("resolution", downsample);
    StreamedFrame streamed;
    streamed.frame = frame;
    double keptMilliseconds = 0.0;
    // A kept frame is answered without asking for a turn, so a pan does not supersede a waiting
    // render. No thread starts and renderer stays null.
    if (const auto kept = lastRender(frame, downsample, keptMilliseconds)) {
        streamed.width = kept->width;
        streamed.height = kept->height;
        const FrameView part = view.value_or(wholeFrame(kept->width, kept->height));
        checkFrameView("view", part, kept->width, kept->height);
        streamed.bytes = FrameStream::ofFinished(kept, part, keptMilliseconds);
        return streamed;
    }
    RenderSlot::Turn turn = slot_.wait();
    if (turn.superseded()) {
        streamed.superseded = true;
        return streamed;
    }
    // The turn is held from here on; if preparing the plate or checking the view throws, its
    // destructor frees the slot for the next request.
    auto prepared = frames_->prepared(frame, downsample);
    streamed.width = prepared->image.width;
    streamed.height = prepared->image.height;
    const FrameView part = view.value_or(wholeFrame(streamed.width, streamed.height));
    checkFrameView("view", part, streamed.width, streamed.height);
    const standin::RenderRequest request =
        requestFor(prepared->setup, frame, prepared->fullWidth, prepared->fullHeight);
    std::shared_ptr<standin::Image> output = spareOutput();
    std::optional<AlphaColumns> alpha;
    // Without packed there is no column range at all. Once a render has shown alpha outside the
    // plate's, the range covers the whole width of the view instead of what the plate suggests.
    if (packed) alpha = alphaBeyondPlate_ ? AlphaColumns{0, part.outWidth} : alphaColumnsIn(prepared->alpha, part);
    streamed.bytes = std::make_shared<FrameStream>(output, part, alpha);

    // The thread's function owns the turn, so the slot is freed when that function object is
    // destroyed, after success, failure or exception alike. It holds the session as a bare
    // pointer, so the session must outlive the thread.
    auto renderBody = [this, turn = std::move(turn), prepared = std::move(prepared), request, output,
                       stream = streamed.bytes, frame, downsample] {
        try {
            standin::CommandResult result;
            uint64_t generation = 0;
            const auto start = std::chrono::steady_clock::now();
            {
                // The generation is read under the same lock as the render, and edit raises it
                // under this lock too, so it names exactly the parameters used.
                std::lock_guard<std::mutex> lock(effectMutex_);
                generation = lookGeneration_.load();
                result = renderFrame(plan_.session->effect(), request, prepared->image, input_, *output,
                                     [&stream](const standin::BandRows &rows) { stream->rowsFinal(rows.first, rows.end); });
            }
            const double milliseconds = millisecondsSince(start);
            if (result.code != 0) {
                std::string what = "frame " + std::to_string(frame) +
                                   ": the plug-in failed with error code " + std::to_string(result.code);
                if (!result.message.empty()) what += ": " + result.message;
                stream->fail(what);
                return;
            }
            // Kept before the stream ends, so a client that asks for another view as soon as it
            // sees the end can find the frame here.
            keep({frame, downsample, generation, milliseconds, output});
            stream->finish(milliseconds);
            // Set while this render still holds the slot; the next one reads the flag after its
            // wait and so sees it.
            if (stream->alphaLost()) alphaBeyondPlate_ = true;
        } catch (const std::exception &error) {
            // An exception leaving a thread's function would end the process, so it becomes the
            // stream's error instead.
            stream->fail("frame " + std::to_string(frame) + ": " + error.what());
        }
    };
    // Destroying a joinable std::thread terminates the process, hence the joining deleter.
    // Dropping the last copy therefore blocks until the render is over, even if nobody reads the
    // bytes any more.
    streamed.renderer = std::shared_ptr<std::thread>(new std::thread(std::move(renderBody)), [](std::thread *thread) {
        thread->join();
        delete thread;
    });
    return streamed;
}

PageFrame PreviewSession::render(int32_t frame, int32_t downsample, const std::optional<FrameView> &view) {
    StreamedFrame streamed = renderStreamed(frame, downsample, view);
    PageFrame page;
    page.frame = frame;
    if (streamed.superseded) {
        page.superseded = true;
        return page;
    }
    FrameStream &bytes = *streamed.bytes;
    bytes.waitUntilEnded();
    const std::string error = bytes.error();
    if (!error.empty()) throw RuntimeFailure(error);
    page.width = streamed.width;
    page.height = streamed.height;
    page.view = bytes.view();
    page.renderMilliseconds = bytes.renderMilliseconds();
    page.convertMilliseconds = bytes.bytesMilliseconds();
    page.bytes = bytes.bytes();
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
    // projectText takes and releases effectMutex_ itself, so writing the file does not hold up
    // edits; locking it here as well would deadlock.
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
