// The preview's web server. Every request path starts with the access token
// ("/<token>/..."); any other path is answered 404 without saying why, and the
// token is compared in constant time. Behind the token there are only the page's
// embedded files and the routes of the session (api/...): no request path
// reaches the file system. Bodies are limited to a few kilobytes, and the
// session checks every value as `render` would.
#pragma once

#include <memory>
#include <string>

#include "cli/preview/preview_session.h"

namespace httplib {
class Server;
}

namespace vozezuva::cli::preview {

// The most a request body may hold: an edit with its keyframes.
constexpr std::size_t kMaxRequestBody = 64 * 1024;

class PreviewServer {
public:
    PreviewServer(PreviewSession &session, std::string token);
    ~PreviewServer();
    PreviewServer(const PreviewServer &) = delete;
    PreviewServer &operator=(const PreviewServer &) = delete;

    // Binds the address; port 0 takes a free one. Returns the port. Throws
    // UsageError naming the address when it cannot be bound.
    int bind(const std::string &address, int port);
    // Serves until stop(), from any thread.
    void run();
    void stop();
    // True while run() serves.
    bool running() const;

    // The page's path, "/<token>/".
    std::string pagePath() const { return "/" + token_ + "/"; }

private:
    void addRoutes();

    PreviewSession &session_;
    std::string token_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace vozezuva::cli::preview
