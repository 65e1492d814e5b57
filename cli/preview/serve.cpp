#include "cli/preview/serve.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "cli/preview/access_token.h"
#include "cli/preview/open_browser.h"
#include "cli/preview/preview_server.h"
#include "cli/preview/stop_signal.h"

namespace vozezuva::cli::preview {
namespace {

// The host part of the printed URL: a wildcard address is reached through the
// loopback one, and an IPv6 address goes in brackets.
std::string urlHost(const std::string &address) {
    if (address == "0.0.0.0") return "127.0.0.1";
    if (address == "::") return "[::1]";
    if (address.find(':') != std::string::npos) return "[" + address + "]";
    return address;
}

}  // namespace

bool isLoopback(const std::string &address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

int servePreview(ServeOptions options) {
    // Blocked before the session or the server start a thread, so that only
    // the main thread ever takes SIGINT.
    StopSignal stopSignal;

    PreviewSession session(std::move(options.session));
    PreviewServer server(session, makeAccessToken());
    const int port = server.bind(options.bind, options.port);
    if (!isLoopback(options.bind)) {
        std::fprintf(stderr,
                     "vozezuva preview: warning: listening on %s, not only on this machine: "
                     "anyone who can reach it and has the URL can use the preview\n",
                     options.bind.c_str());
    }
    const std::string url =
        "http://" + urlHost(options.bind) + ":" + std::to_string(port) + server.pagePath();
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vozezuva preview: open the URL above in a browser; Ctrl-C stops\n");
    if (options.open && !openInBrowser(url)) {
        std::fprintf(stderr, "vozezuva preview: --open: no browser to start here; open the URL yourself\n");
    }

    std::atomic<bool> served{false};
    std::thread serving([&] {
        server.run();
        served = true;
        StopSignal::wake();
    });
    stopSignal.wait();
    // A stop asked for before the server listens would be lost, so ask until
    // it has ended; it finishes the requests in progress first.
    while (!served) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    serving.join();
    std::fprintf(stderr, "vozezuva preview: stopped\n");
    return 0;
}

}  // namespace vozezuva::cli::preview
