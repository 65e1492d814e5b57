// vozezuva: renders stills and image sequences with the Vozezuva effect through
// the stand-in host, describes what the host sees of the module, and draws a
// demo contact sheet. This file only builds the commands (each in
// cli/commands/), parses the command line and turns failures into one line on
// stderr, "vozezuva <command>: error: <file or value>: <reason>", and an exit
// status: 0 on success, 1 when a render, a read or a write fails, 2 for a usage
// error, 128 + the signal (130 for SIGINT) when interrupted.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/commands/demo_command.h"
#include "cli/commands/describe_command.h"
#include "cli/commands/read_image_command.h"
#include "cli/commands/preview_command.h"
#include "cli/commands/render_command.h"
#include "cli/commands/version.h"
#include "cli/io/library_errors.h"
#include "cli/session/command_line.h"
#include "cli/commands/submit_command.h"
#include "cli/commands/verify_command.h"
#include "cli/session/warnings.h"

namespace {

using namespace vozezuva::cli;

int fail(const std::string &command, const std::string &message, int status) {
    std::fprintf(stderr, "vozezuva%s%s: error: %s\n", command.empty() ? "" : " ", command.c_str(),
                 oneLine(message).c_str());
    return status;
}

// CLI11 ends its messages with a newline and sometimes a hint on a second
// line; the command's errors are one line.
std::string firstLine(const std::string &text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

int main(int argc, char **argv) {
    rememberCommandLine(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--version") return printVersion();
    CLI::App app{"Vozezuva: noise in the hue, lightness and saturation of an image, rendered "
                 "through the stand-in host.",
                 "vozezuva"};
    app.require_subcommand(1, 1);

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<RenderCommand>(app));
    commands.push_back(std::make_unique<DescribeCommand>(app));
    commands.push_back(std::make_unique<DemoCommand>(app));
    commands.push_back(std::make_unique<VerifyCommand>(app));
    commands.push_back(std::make_unique<SubmitCommand>(app));
    commands.push_back(std::make_unique<PreviewCommand>(app));
    commands.push_back(std::make_unique<ReadImageCommand>(app));
    app.footer("\nRun vozezuva COMMAND --help for the options and examples of each command, "
               "vozezuva --version for the versions of the command and the module.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << (app.get_subcommands().empty() ? app.help()
                                                    : app.get_subcommands().front()->help());
        return kExitSuccess;
    } catch (const CLI::ParseError &error) {
        const auto used = app.get_subcommands();
        return fail(used.empty() ? "" : used.front()->get_name(),
                    firstLine(error.what()) + " (see --help)", kExitUsageError);
    }

    for (const auto &command : commands) {
        if (!command->app().parsed()) continue;
        const std::string name = command->app().get_name();
        setWarningCommand(name);
        try {
            return command->run();
        } catch (const UsageError &error) {
            return fail(name, error.what(), kExitUsageError);
        } catch (const RuntimeFailure &error) {
            return fail(name, error.what(), kExitRuntimeFailure);
        } catch (const std::bad_alloc &) {
            return fail(name, "not enough memory (see --memory-limit)", kExitRuntimeFailure);
        } catch (const std::exception &error) {
            return fail(name, error.what(), kExitRuntimeFailure);
        }
    }
    return kExitUsageError;
}
