#include "cli/session/plugin_messages.h"

#include <unistd.h>

#include <cstdio>

namespace vozezuva::cli {

void PluginMessages::show(const std::string &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_.insert(message).second) return;
    // On a terminal the progress line may be drawn: clear it first; it is
    // redrawn below the message with the next frame.
    const char *clear = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
    std::fprintf(stderr, "%svozezuva: message from the plug-in: %s\n", clear, message.c_str());
    std::fflush(stderr);
}

}  // namespace vozezuva::cli
