// What the preview server serves: one effect instance set up as `render` sets
// it up (the same options, the same checks), the plates of the input, and the
// look the page edits. Requests arrive on several server threads; the effect's
// parameters change only between renders, and one render runs at a time with
// the newest request next (RenderSlot).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "cli/jobs/render_plan.h"
#include "cli/preview/canvas_bytes.h"
#include "cli/preview/frame_source.h"
#include "cli/preview/frame_stream.h"
#include "cli/preview/frame_view.h"
#include "cli/preview/render_slot.h"

namespace vozezuva::cli::preview {

struct SessionOptions {
    // The look, layer and input options as given; --downsample is the preview
    // resolution the page starts with.
    RenderOptions render;
    std::string savePath;        // where Save writes the project file
    std::string program;         // how the copied command line calls vozezuva
};

// A frame or plate for the page, as canvas bytes (canvas_bytes.h).
struct PageFrame {
    bool superseded = false;  // a newer request took this one's place
    int32_t frame = 0;
    int32_t width = 0;   // the frame at the preview resolution
    int32_t height = 0;
    FrameView view;      // what the bytes hold: view.outWidth x view.outHeight pixels
    double renderMilliseconds = 0.0;  // the module's render (when the frame was rendered)
    double convertMilliseconds = 0.0;  // making the bytes
    CanvasBytes bytes;
};

// A frame being rendered for the page: its numbers at once, its bytes as the
// module's bands finish (frame_stream.h), so they can be sent while it renders.
struct StreamedFrame {
    bool superseded = false;  // a newer request took this one's place
    int32_t frame = 0;
    int32_t width = 0;   // the frame at the preview resolution
    int32_t height = 0;
    std::shared_ptr<FrameStream> bytes;
    // The thread that renders it, joined when the last copy of this goes.
    std::shared_ptr<std::thread> renderer;
};

class PreviewSession {
public:
    // Throws UsageError or RuntimeFailure as `render` would for the same options.
    explicit PreviewSession(SessionOptions options);

    // The input, frames, time base and controls, with the look at the first frame.
    nlohmann::json describe();
    // The look, with animated values at `frame`.
    nlohmann::json look(int32_t frame);
    // Applies one edit (param_edit.h) and returns the look at `frame`. Throws
    // UsageError.
    nlohmann::json edit(const nlohmann::json &change, int32_t frame);

    // The frame rendered by the module at 1/downsample, or the untouched plate,
    // whole or the given view of it. Throw UsageError for a frame outside the
    // preview, a resolution other than 1, 2 or 4 or a view outside the frame, and
    // RuntimeFailure when the plug-in fails. The last frame rendered is kept
    // until the look changes, so another view of it (a pan at 1:1) costs no render.
    PageFrame render(int32_t frame, int32_t downsample, const std::optional<FrameView> &view = std::nullopt);
    // The same, returning once the render has started (or the frame was
    // superseded): the plug-in's failure then ends the stream with its message.
    // Throws UsageError before the render starts. With `packed`, the rows
    // come packed with the alpha of the columns where the plate has alpha
    // (packed_rows.h); should a render have alpha elsewhere (the stream says
    // so), every column's alpha comes from then on.
    StreamedFrame renderStreamed(int32_t frame, int32_t downsample, const std::optional<FrameView> &view = std::nullopt,
                                 bool packed = false);
    PageFrame plate(int32_t frame, int32_t downsample, const std::optional<FrameView> &view = std::nullopt);

    std::string projectText();
    // Writes the project file to the save path, whole or not at all; returns
    // the path.
    std::string save();
    std::string commandLine();

    const std::string &savePath() const { return options_.savePath; }

private:
    SessionOptions options_;
    RenderPlan plan_;
    std::unique_ptr<FrameSource> frames_;
    RenderSlot slot_;
    std::mutex effectMutex_;  // the parameters and every command but renders' plates
    // Counts the edits; a rendered frame is current while it is unchanged.
    std::atomic<uint64_t> lookGeneration_{0};
    // A render had alpha where its plate had none: plates are no guide here.
    std::atomic<bool> alphaBeyondPlate_{false};

    struct Rendered {
        int32_t frame = 0;
        int32_t downsample = 0;
        uint64_t lookGeneration = 0;
        double milliseconds = 0.0;
        std::shared_ptr<standin::Image> image;
    };
    std::shared_ptr<const standin::Image> lastRender(int32_t frame, int32_t downsample, double &milliseconds);
    // The next render's output: the image of a frame no one holds any more, or
    // a new one.
    std::shared_ptr<standin::Image> spareOutput();
    void keep(Rendered rendered);
    std::mutex lastMutex_;
    Rendered last_;                         // under lastMutex_
    std::shared_ptr<standin::Image> spare_;  // under lastMutex_
    standin::Image input_;  // the module's copy of the plate, while a render holds the slot
};

// The resolutions the page offers, as downsample factors.
void checkPreviewDownsample(const std::string &what, int32_t downsample);

}  // namespace vozezuva::cli::preview
