#include "cli/preview/preview_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"
#include "cli/preview/access_token.h"
#include "cli/preview/frame_view.h"
#include "cli/preview/web_assets.h"

namespace vozezuva::cli::preview {
namespace {

using nlohmann::json;

// The page loads nothing from elsewhere and may not be framed by another site.
const char *kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void sendJson(httplib::Response &response, const json &body, int status = 200) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response &response, int status, const std::string &message) {
    sendJson(response, {{"error", message}}, status);
}

// Errors inside a route become a JSON answer the page shows: a value the checks
// refused is the client's fault (400), a failing plug-in or write is not (500).
httplib::Server::Handler guarded(std::function<void(const httplib::Request &, httplib::Response &)> route) {
    return [route = std::move(route)](const httplib::Request &request, httplib::Response &response) {
        try {
            route(request, response);
        } catch (const UsageError &error) {
            sendError(response, 400, error.what());
        } catch (const json::exception &error) {
            sendError(response, 400, std::string("the request is not valid JSON: ") + error.what());
        } catch (const std::exception &error) {
            sendError(response, 500, error.what());
        }
    };
}

int32_t frameParam(const httplib::Request &request) {
    if (!request.has_param("frame")) throw UsageError("frame: missing; allowed a frame number");
    return parseFrameNumber("frame", request.get_param_value("frame"));
}

int32_t scaleParam(const httplib::Request &request) {
    if (!request.has_param("scale")) return 1;
    return parseBoundedInt("scale", request.get_param_value("scale"), 1, 4);
}

std::optional<FrameView> viewParam(const httplib::Request &request) {
    if (!request.has_param("view")) return std::nullopt;
    return parseFrameView("view", request.get_param_value("view"));
}

// The frame's numbers, known before it is rendered.
void setFrameHeaders(httplib::Response &response, int32_t frame, int32_t width, int32_t height, const FrameView &view) {
    response.set_header("X-Frame-Number", std::to_string(frame));
    response.set_header("X-Frame-Width", std::to_string(width));
    response.set_header("X-Frame-Height", std::to_string(height));
    response.set_header("X-Frame-View", frameViewText(view));
}

// A rendered frame or plate: its numbers and times in headers, its bytes the body.
void sendFrame(httplib::Response &response, PageFrame &&frame) {
    setFrameHeaders(response, frame.frame, frame.width, frame.height, frame.view);
    response.set_header("X-Render-Milliseconds", std::to_string(frame.renderMilliseconds));
    // The page's measurements read these (the browser's Server-Timing).
    response.set_header("Server-Timing", "render;dur=" + std::to_string(frame.renderMilliseconds) +
                                             ", bytes;dur=" + std::to_string(frame.convertMilliseconds));
    // Written from the frame's own buffer, never copied into the reply: a full
    // frame is 8 MB.
    const CanvasBytes bytes = std::move(frame.bytes);
    response.set_content_provider(
        bytes.size, "application/octet-stream",
        [bytes](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            return sink.write(bytes.text().data() + offset, length);
        });
}

void sendFrameOrSuperseded(httplib::Response &response, PageFrame &&frame) {
    if (frame.superseded) {
        // The page asked for something newer meanwhile and ignores this answer.
        response.status = 409;
        response.set_content("superseded", "text/plain");
        return;
    }
    sendFrame(response, std::move(frame));
}

// What the server sends of a frame it renders while the answer goes out: the
// head (an edit's look) at once, then the frame's bytes as they are made, then
// a tail (streamedTail).
struct StreamedAnswer {
    StreamedFrame frame;
    std::string head;
    bool headSent = false;
    std::size_t sent = 0;  // of the frame's bytes
};

// The tail of a streamed frame: its times as JSON, or why it failed; then the
// frame's bytes that were not made are zeros, and the page does not draw them.
// Packed rows that found alpha outside their columns say so ("alpha"), and the
// page asks for the frame again.
std::string streamedTail(FrameStream &bytes) {
    const std::string error = bytes.error();
    if (!error.empty()) return json{{"error", error}}.dump(-1, ' ', false, json::error_handler_t::replace);
    json tail = {{"renderMilliseconds", bytes.renderMilliseconds()}, {"bytesMilliseconds", bytes.bytesMilliseconds()}};
    if (bytes.alphaLost()) tail["alpha"] = true;
    return tail.dump();
}

// Writes what there is to write of the answer, waiting for the next rows.
bool writeStreamed(StreamedAnswer &answer, httplib::DataSink &sink) {
    // Each write goes out as one chunk, which the library copies first: a few
    // bands at a time keeps the copies small.
    constexpr std::size_t kLargestWrite = std::size_t{256} << 10;
    if (!answer.headSent) {
        answer.headSent = true;
        return answer.head.empty() || sink.write(answer.head.data(), answer.head.size());
    }
    FrameStream &bytes = *answer.frame.bytes;
    const FrameStream::Progress progress = bytes.waitBeyond(answer.sent);
    if (answer.sent < progress.ready) {
        const std::size_t length = std::min(progress.ready - answer.sent, kLargestWrite);
        const bool written = sink.write(reinterpret_cast<const char *>(bytes.data()) + answer.sent, length);
        answer.sent += length;
        return written;
    }
    if (!progress.ended) return true;
    static const std::vector<char> zeros(kLargestWrite, 0);
    while (answer.sent < bytes.size()) {
        const std::size_t length = std::min(bytes.size() - answer.sent, zeros.size());
        if (!sink.write(zeros.data(), length)) return false;
        answer.sent += length;
    }
    const std::string tail = streamedTail(bytes);
    if (!sink.write(tail.data(), tail.size())) return false;
    sink.done();
    return true;
}

// An edit that asks for the frame too (a scale given): the look and the frame
// rendered with it in one answer, which saves the page a round trip per change,
// sent while the frame renders, so that the answer's way to the page and the
// first rows' overlap the render. The body is the look's JSON (X-Look-Bytes
// long), the frame's bytes (as X-Frame-View says, its rows packed with the
// alpha of the columns X-Frame-Alpha-Columns gives: packed_rows.h) as the
// module's bands finish,
// then the tail: JSON with the render's times or, when the plug-in failed, its
// message (the bytes are then not the frame's). The edit stands once made, so a
// render that is superseded or cannot start still answers 200 with the look,
// saying so in X-Frame-Superseded or X-Frame-Error.
void sendLookAndFrame(PreviewSession &session, const json &look, double editMilliseconds,
                      const httplib::Request &request, httplib::Response &response) {
    const std::string head = look.dump();
    response.set_header("X-Look-Bytes", std::to_string(head.size()));
    response.set_header("Server-Timing", "edit;dur=" + std::to_string(editMilliseconds));
    try {
        StreamedFrame frame = session.renderStreamed(frameParam(request), scaleParam(request), viewParam(request),
                                                     /*packed=*/true);
        if (!frame.superseded) {
            setFrameHeaders(response, frame.frame, frame.width, frame.height, frame.bytes->view());
            // A frame rendered for another request meanwhile comes as canvas bytes.
            if (const std::optional<AlphaColumns> &alpha = frame.bytes->packed()) {
                response.set_header("X-Frame-Alpha-Columns",
                                    std::to_string(alpha->first) + "," + std::to_string(alpha->end));
            }
            auto answer = std::make_shared<StreamedAnswer>(StreamedAnswer{std::move(frame), head});
            response.set_chunked_content_provider(
                "application/octet-stream",
                [answer](std::size_t, httplib::DataSink &sink) { return writeStreamed(*answer, sink); });
            return;
        }
        response.set_header("X-Frame-Superseded", "1");
    } catch (const std::exception &error) {
        std::string message = error.what();
        std::replace_if(message.begin(), message.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        response.set_header("X-Frame-Error", message);
    }
    response.set_content(head, "application/octet-stream");
}

// The first path segment, where the token sits.
std::string_view firstSegment(std::string_view path) {
    if (path.empty() || path.front() != '/') return {};
    path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

}  // namespace

PreviewServer::PreviewServer(PreviewSession &session, std::string token)
    : session_(session), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
    server_->set_payload_max_length(kMaxRequestBody);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // Idle keep-alive connections hold a server thread; closing them soon lets
    // a stop finish quickly and leaves threads for new requests.
    server_->set_keep_alive_timeout(1);
    // Small replies (an edit's look) must not wait for the browser's delayed
    // ACK under Nagle's algorithm before the frame request that follows them.
    server_->set_tcp_nodelay(true);
    server_->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy", kContentSecurityPolicy},
    });
    server_->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (sameToken(firstSegment(request.path), token_)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 404;
        response.set_content("not found", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    addRoutes();
}

PreviewServer::~PreviewServer() = default;

void PreviewServer::addRoutes() {
    httplib::Server &server = *server_;
    const std::string base = "/[^/]+";

    server.Get(base, [this](const httplib::Request &, httplib::Response &response) {
        response.set_redirect(pagePath());
    });
    server.Get(base + "/api/session", guarded([this](const httplib::Request &, httplib::Response &response) {
        sendJson(response, session_.describe());
    }));
    server.Get(base + "/api/look", guarded([this](const httplib::Request &request, httplib::Response &response) {
        sendJson(response, session_.look(frameParam(request)));
    }));
    server.Post(base + "/api/edit", guarded([this](const httplib::Request &request, httplib::Response &response) {
        const int32_t frame = frameParam(request);
        // Checked before the edit is made, so a bad one changes nothing.
        const bool withFrame = request.has_param("scale");
        if (withFrame) {
            checkPreviewDownsample("resolution", scaleParam(request));
            viewParam(request);
        }
        const auto start = std::chrono::steady_clock::now();
        const json look = session_.edit(json::parse(request.body), frame);
        if (!withFrame) {
            sendJson(response, look);
            return;
        }
        const double editMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sendLookAndFrame(session_, look, editMilliseconds, request, response);
    }));
    server.Get(base + "/api/frame", guarded([this](const httplib::Request &request, httplib::Response &response) {
        sendFrameOrSuperseded(response, session_.render(frameParam(request), scaleParam(request), viewParam(request)));
    }));
    server.Get(base + "/api/plate", guarded([this](const httplib::Request &request, httplib::Response &response) {
        sendFrameOrSuperseded(response, session_.plate(frameParam(request), scaleParam(request), viewParam(request)));
    }));
    server.Get(base + "/api/command", guarded([this](const httplib::Request &, httplib::Response &response) {
        sendJson(response, {{"command", session_.commandLine()}});
    }));
    server.Get(base + "/api/project", guarded([this](const httplib::Request &, httplib::Response &response) {
        response.set_content(session_.projectText(), "application/json");
    }));
    server.Post(base + "/api/save", guarded([this](const httplib::Request &, httplib::Response &response) {
        sendJson(response, {{"saved", session_.save()}});
    }));
    // Everything else behind the token is one of the page's files or nothing.
    server.Get(base + "/(.*)", [](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1].str();
        const WebAsset *asset = findWebAsset(name.empty() ? "index.html" : name);
        if (asset == nullptr) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.set_content(asset->bytes.data(), asset->bytes.size(), std::string(asset->contentType));
    });
}

int PreviewServer::bind(const std::string &address, int port) {
    const bool any = port == 0;
    const int bound = any ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    if (bound < 0) {
        throw UsageError("--bind " + address + " --port " + std::to_string(port) +
                         ": cannot listen there (in use, or not an address of this machine); "
                         "allowed a free port (0 picks one) on a local address");
    }
    return bound;
}

void PreviewServer::run() { server_->listen_after_bind(); }

void PreviewServer::stop() { server_->stop(); }

bool PreviewServer::running() const { return server_->is_running(); }

}  // namespace vozezuva::cli::preview
