/*
 * Collects the look options and the server settings of a live preview and hands both to
 * servePreview. The look goes through the same declaration and reading functions as the render
 * command, so both commands take the same option texts. The run method then fills in what a
 * preview needs but the user may leave out: a frame range, a save path and the program name for
 * the copied command.
 */
#include "cli/commands/preview_command.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands/render_command.h"
#include "cli/options/frame_pattern.h"
#include "cli/options/value_syntax.h"
#include "cli/preview/serve.h"

namespace vozezuva::cli {
namespace {

constexpr const char *kPreviewExamples = R"(
Examples:
  vozezuva preview plate.####.png
      prints the page's URL; open it, choose the look, then Save or Copy command
  vozezuva preview plate.png --frames 0-95 --fps 25 --noise grain --saturation 30
  vozezuva preview plate.exr --params look.json
      opens a saved look; Save writes it back
  vozezuva preview --port 8642 --open

The page is served on 127.0.0.1 only (--bind another address to reach it from
elsewhere) and every request needs the random token in the printed URL.
Ctrl-C stops the preview.
)";

// A still animates too (the noise moves by itself): two seconds of it at 24 fps.
constexpr const char *kStillFrames = "0-47";

// How the copied command line calls vozezuva: by name when that is the same
// program as this one on PATH, else by its full path.
std::string programName() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "vozezuva";
    if (const char *path = std::getenv("PATH")) {
        std::string folders = path;
        std::size_t start = 0;
        // The test is <= so that the last folder, which has no colon after it, is still looked at.
        // With "/usr/bin:/bin" (13 characters) the pieces are 0 to 8 and 9 to 13, then start
        // becomes 14 and the loop ends. An empty piece gives the relative path "vozezuva", looked
        // up in the current folder.
        while (start <= folders.size()) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::filesystem::path candidate =
                std::filesystem::path(folders.substr(start, end - start)) / "vozezuva";
            // This compares the files themselves, not their paths, so a link on PATH to this
            // program counts as a match. A folder without the program only sets the error, and the
            // search goes on.
            if (std::filesystem::equivalent(candidate, self, error) && !error) return "vozezuva";
            start = end + 1;
        }
    }
    return self.string();
}

}  // namespace

PreviewCommand::PreviewCommand(CLI::App &parent)
    : Command(parent.add_subcommand("preview", "Choose the look in a live page, then render it")) {
    app_->footer(kPreviewExamples);
    addText(*app_, text_, "input", "input",
            "Input image or frame pattern (plate.####.png); the built-in image when left out");
    addLookOptions(*app_, text_);
    addText(*app_, text_, "--frames", "frames",
            "The frames A-B to preview (default: every frame a pattern finds, or 0-47 of a still)");
    addText(*app_, text_, "--save-params", "save-params",
            "Where Save writes the project file (default: the --params file, else look.json)");
    addText(*app_, text_, "--port", "port", "The port to listen on (default 0: a free one)");
    addText(*app_, text_, "--bind", "bind",
            "The address to listen on (default 127.0.0.1, this machine only)");
    app_->add_flag("--open", open_, "Open the page in the desktop's browser");
}

int PreviewCommand::run() {
    preview::ServeOptions serve;
    // A reference into serve, so each change to render below is already part of what servePreview
    // receives.
    RenderOptions &render = serve.session.render;
    render = readRenderOptions(text_);
    const bool sequence = render.input && FramePattern::find(*render.input).has_value();
    // A plain file name and the built-in image both get 0-47 here. For a pattern without --frames
    // the range stays empty, to be taken from the frames found.
    if (!render.frames && !sequence) render.frames = kStillFrames;
    // The order is --save-params, then the --params file, then look.json, so saving a look opened
    // with --params alone writes back to the same file.
    serve.session.savePath = render.saveParams.value_or(render.params.value_or("look.json"));
    render.saveParams = serve.session.savePath;
    serve.session.program = programName();
    if (auto port = givenText(text_, "port")) serve.port = parseBoundedInt("--port", *port, 0, 65535);
    if (auto bind = givenText(text_, "bind")) serve.bind = *bind;
    serve.open = open_;
    return preview::servePreview(std::move(serve));
}

}  // namespace vozezuva::cli
