// vozezuva describe: what the host sees of the module.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class DescribeCommand : public Command {
public:
    explicit DescribeCommand(CLI::App &parent);
    int run() override;
};

}  // namespace vozezuva::cli
