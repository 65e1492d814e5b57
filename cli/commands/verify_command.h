// vozezuva verify: checks a delivered sequence against its render manifests.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class VerifyCommand : public Command {
public:
    explicit VerifyCommand(CLI::App &parent);
    int run() override;
};

}  // namespace vozezuva::cli
