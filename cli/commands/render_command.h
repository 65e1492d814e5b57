// vozezuva render: one frame or a frame range through the stand-in host.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"
#include "cli/jobs/render_plan.h"

namespace vozezuva::cli {

// The options that fix the look and the layer: variant, noise, the sliders,
// frame rate, downsample, layer, origin, project file and module. Every command
// that renders or describes a look (render, and those that prepare renders)
// declares them the same way.
void addLookOptions(CLI::App &command, TextOptions &text);

// The options that say how plates are read and written: --colorspace, --alpha,
// --bpc, -d, --compression, --quality, --png-filter. Only render writes files.
void addPlateOptions(CLI::App &command, TextOptions &text);

// The options as typed, for planRender; options a command did not declare are
// left empty.
RenderOptions readRenderOptions(const TextOptions &text);

class RenderCommand : public Command {
public:
    explicit RenderCommand(CLI::App &parent);
    int run() override;
};

}  // namespace vozezuva::cli
