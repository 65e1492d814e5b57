// vozezuva demo: a contact sheet of every noise kind and a few frames of
// animation.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class DemoCommand : public Command {
public:
    explicit DemoCommand(CLI::App &parent);
    int run() override;
};

}  // namespace vozezuva::cli
