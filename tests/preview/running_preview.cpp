/*
 * Starts a preview server on a thread of its own inside the test process and wraps the requests
 * tests make to it. The constructor returns only once the server reports that it runs, so the
 * first request finds it listening. The destructor stops the server before joining, since the
 * thread ends only when run() returns.
 */
#include "tests/preview/running_preview.h"

#include <gtest/gtest.h>

#include <chrono>

#include "cli/preview/access_token.h"

namespace vozezuva::cli::test {

preview::SessionOptions sessionOptions(const std::string &savePath) {
    preview::SessionOptions options;
    options.render.module = VOZEZUVA_MODULE_PATH;
    options.render.saveParams = savePath;
    options.savePath = savePath;
    options.program = VOZEZUVA_CLI_PATH;
    return options;
}

RunningPreview::RunningPreview(preview::SessionOptions options)
    : session(std::move(options)), server(session, preview::makeAccessToken()) {
    // Port 0 lets the system choose; binding before the thread starts makes the number known for
    // the client.
    port = server.bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server.run(); });
    while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
}

RunningPreview::~RunningPreview() {
    server.stop();
    thread_.join();
}

nlohmann::json RunningPreview::getJson(const std::string &relative) {
    const httplib::Result result = get(relative);
    if (!result || result->status != 200) {
        ADD_FAILURE() << "GET " << relative << ": "
                      << (result ? std::to_string(result->status) + " " + result->body : "no answer");
        return {};
    }
    return nlohmann::json::parse(result->body);
}

std::pair<int, nlohmann::json> RunningPreview::edit(const nlohmann::json &change) {
    const httplib::Result result = post("api/edit?frame=0", change.dump());
    // -1 stands for no answer at all. A body that is not JSON becomes a discarded value instead of
    // an exception, so the caller can still check the status.
    if (!result) return {-1, {}};
    return {result->status, nlohmann::json::parse(result->body, nullptr, false)};
}

}  // namespace vozezuva::cli::test
