/*
 * Binds the options straight to typed members, so CLI11 itself rejects a memory limit that is not
 * a number; run passes them to serveImageRead, whose result becomes the exit status.
 */
#include "cli/commands/read_image_command.h"

#include "cli/io/reader_process.h"

namespace vozezuva::cli {

ReadImageCommand::ReadImageCommand(CLI::App &parent)
    : Command(parent.add_subcommand("read-image", "Read image files for the command (internal)")) {
    app_->group("");  // hidden
    app_->add_option("paths", paths_, "Image files")->required();
    app_->add_flag("--headers", headers_, "Only the headers");
    app_->add_option("--memory-limit", memoryLimit_, "Bytes one frame may hold (0: no limit)");
}

int ReadImageCommand::run() { return serveImageRead(paths_, headers_, ReadLimits{memoryLimit_}); }

}  // namespace vozezuva::cli
