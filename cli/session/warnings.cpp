/*
 * Prints warnings on standard error from one shared state, whose mutex guards both the command
 * name and the set of texts already printed.
 */
#include "cli/session/warnings.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace vozezuva::cli {
namespace {

struct Warnings {
    std::mutex mutex;
    std::string command;
    std::set<std::string> shown;
};

Warnings &warnings() {
    static Warnings instance;
    return instance;
}

}  // namespace

void setWarningCommand(const std::string &command) {
    std::lock_guard<std::mutex> lock(warnings().mutex);
    warnings().command = command;
}

void warnOnce(const std::string &text) {
    Warnings &state = warnings();
    // Held until the line is flushed, so warnings from several threads cannot mix.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.shown.insert(text).second) return;
    // On a terminal the progress line may be drawn: clear it first.
    const char *clear = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
    // With the command "render" the line starts "vozezuva render: warning:", with none set
    // "vozezuva: warning:".
    std::fprintf(stderr, "%svozezuva%s%s: warning: %s\n", clear, state.command.empty() ? "" : " ",
                 state.command.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace vozezuva::cli
