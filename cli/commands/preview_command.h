// vozezuva preview: a local web page to choose the look by eye, rendered by the
// module through the stand-in host, and the render command that reproduces it.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class PreviewCommand : public Command {
public:
    explicit PreviewCommand(CLI::App &parent);
    int run() override;

private:
    bool open_ = false;
};

}  // namespace vozezuva::cli
