// One subcommand of vozezuva: it declares its options on construction and runs
// after the command line has been parsed. Errors are thrown (UsageError,
// RuntimeFailure) and turned into the one-line message and exit status by main.
#pragma once

#include <CLI/CLI.hpp>

namespace vozezuva::cli {

class Command {
public:
    virtual ~Command() = default;
    // The name as typed ("render") and the subcommand it declared.
    virtual CLI::App &app() = 0;
    // Returns the exit status.
    virtual int run() = 0;
};

}  // namespace vozezuva::cli
