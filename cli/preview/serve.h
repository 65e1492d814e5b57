// The preview from start to stop: the session is set up (every option checked
// as `render` checks it), the server bound, the URL with its token printed on
// standard output, the browser opened if asked; then it serves until SIGINT and
// stops cleanly.
#pragma once

#include <string>

#include "cli/preview/preview_session.h"

namespace vozezuva::cli::preview {

struct ServeOptions {
    SessionOptions session;
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: a free port
    bool open = false;
};

// True for the addresses that only this machine reaches.
bool isLoopback(const std::string &address);

// Returns the exit status. Throws UsageError or RuntimeFailure before serving.
int servePreview(ServeOptions options);

}  // namespace vozezuva::cli::preview
