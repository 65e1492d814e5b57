// vozezuva submit slurm: a frame range as a Slurm array job, one task per chunk.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class SubmitCommand : public Command {
public:
    explicit SubmitCommand(CLI::App &parent);
    CLI::App &app() override { return *app_; }
    int run() override;

private:
    CLI::App *app_;
    TextOptions text_;
    bool dryRun_ = false;
};

}  // namespace vozezuva::cli
