// Warnings on standard error, "vozezuva <command>: warning: <file or value>:
// <what>", each text once however many frames or threads raise it.
#pragma once

#include <string>

namespace vozezuva::cli {

// The command the warnings belong to ("render"); set before it runs.
void setWarningCommand(const std::string &command);

// Prints the line unless the same text was printed before. Thread-safe.
void warnOnce(const std::string &text);

}  // namespace vozezuva::cli
