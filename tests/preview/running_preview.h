// A preview session and its server running in the test process on a free
// loopback port, and a client that talks to it with the token.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/preview/preview_server.h"
#include "cli/preview/preview_session.h"

namespace vozezuva::cli::test {

// Options for a session on the built module; the caller adds input and look.
preview::SessionOptions sessionOptions(const std::string &savePath);

class RunningPreview {
public:
    explicit RunningPreview(preview::SessionOptions options);
    ~RunningPreview();

    // A path below the token: "api/session" gives "/<token>/api/session".
    std::string path(const std::string &relative) const { return server.pagePath() + relative; }
    httplib::Result get(const std::string &relative) { return client->Get(path(relative).c_str()); }
    httplib::Result post(const std::string &relative, const std::string &body) {
        return client->Post(path(relative).c_str(), body, "application/json");
    }
    nlohmann::json getJson(const std::string &relative);
    // POST api/edit at frame 0; returns the status and the JSON answer.
    std::pair<int, nlohmann::json> edit(const nlohmann::json &change);

    preview::PreviewSession session;
    preview::PreviewServer server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;

private:
    std::thread thread_;
};

}  // namespace vozezuva::cli::test
