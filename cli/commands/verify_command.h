// vozezuva verify: checks a delivered sequence against its render manifests.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class VerifyCommand : public Command {
public:
    explicit VerifyCommand(CLI::App &parent);
    CLI::App &app() override { return *app_; }
    int run() override;

private:
    CLI::App *app_;
    TextOptions text_;
};

}  // namespace vozezuva::cli
