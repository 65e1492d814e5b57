// vozezuva submit slurm: a frame range as a Slurm array job, one task per chunk.
#pragma once

#include "cli/commands/command.h"
#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class SubmitCommand : public Command {
public:
    explicit SubmitCommand(CLI::App &parent);
    int run() override;

private:
    bool dryRun_ = false;
};

}  // namespace vozezuva::cli
