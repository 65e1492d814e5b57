// One subcommand of vozezuva: it declares its options on construction and runs
// after the command line has been parsed. Errors are thrown (UsageError,
// RuntimeFailure) and turned into the one-line message and exit status by main.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/commands/text_option.h"

namespace vozezuva::cli {

class Command {
public:
    virtual ~Command() = default;
    // The subcommand as declared ("render").
    CLI::App &app() { return *app_; }
    // Returns the exit status.
    virtual int run() = 0;

protected:
    explicit Command(CLI::App *app) : app_(app) {}

    CLI::App *app_;
    TextOptions text_;  // the options read as text (text_option.h)
};

}  // namespace vozezuva::cli
