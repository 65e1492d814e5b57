// vozezuva read-image: the child side of reading an input file (see
// cli/io/reader_process.h). Not meant to be typed, so it is left out of --help.
#pragma once

#include <string>
#include <vector>

#include "cli/commands/command.h"

namespace vozezuva::cli {

class ReadImageCommand : public Command {
public:
    explicit ReadImageCommand(CLI::App &parent);
    int run() override;

private:
    std::vector<std::string> paths_;
    bool headers_ = false;
    uint64_t memoryLimit_ = 0;
};

}  // namespace vozezuva::cli
