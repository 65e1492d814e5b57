/*
 * Keeps a copy of the program's arguments and rebuilds them as one shell-quoted line, adding an
 * extra argument where it is not there yet. rememberCommandLine must run first, or the line holds
 * the extra alone.
 */
#include "cli/session/command_line.h"

#include <algorithm>

namespace vozezuva::cli {
namespace {

std::vector<std::string> &remembered() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void rememberCommandLine(int argc, const char *const *argv) {
    remembered().assign(argv, argv + argc);
}

std::string shellQuoted(const std::string &argument) {
    const bool plain = !argument.empty() &&
                       argument.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                  "0123456789_-+=.,/:%@") == std::string::npos;
    if (plain) return argument;
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLineWith(const std::string &extra) {
    const std::vector<std::string> &arguments = remembered();
    std::string line;
    for (const std::string &argument : arguments) line += (line.empty() ? "" : " ") + shellQuoted(argument);
    // The extra is compared with whole, unquoted arguments and appended as given: with --force as
    // the extra, a line that already has --force stays unchanged.
    if (std::find(arguments.begin(), arguments.end(), extra) == arguments.end()) {
        line += (line.empty() ? "" : " ") + extra;
    }
    return line;
}

}  // namespace vozezuva::cli
