// The command line as the user typed it, kept so that an interrupted run can
// print the command that finishes the job.
#pragma once

#include <string>
#include <vector>

namespace vozezuva::cli {

void rememberCommandLine(int argc, const char *const *argv);

// The remembered command line, quoted for a POSIX shell, with `extra` appended
// unless it is already there.
std::string commandLineWith(const std::string &extra);

// One argument quoted for a POSIX shell (as it is when it needs no quotes).
std::string shellQuoted(const std::string &argument);

}  // namespace vozezuva::cli
