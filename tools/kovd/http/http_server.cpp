#include "tools/kovd/http/http_server.h"

#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/page_assets.h"
#include "tools/kovd/http/state_json.h"
#include "tools/kovd/http/websocket_session.h"

namespace kovd::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

constexpr size_t kMaxHeaderBytes = 8 * 1024;

using Response = bhttp::response<bhttp::string_body>;

std::string_view Std(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view Beast(std::string_view text) { return {text.data(), text.size()}; }

class HttpSession : public std::enable_shared_from_this<HttpSession>, public Closable {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<ServerShared> shared)
        : stream_(std::move(socket)), slot_(std::move(shared), this) {}

    void Run() { Read(); }

    void Close() override {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    ServerShared &Shared() { return slot_.Shared(); }

    void Read() {
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(kMaxBodyBytes);
        stream_.expires_after(std::chrono::seconds(Shared().idleSeconds));
        bhttp::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == bhttp::error::end_of_stream || error == beast::error::timeout) {
            Close();
            return;
        }
        if (error == bhttp::error::body_limit) {
            keepAlive_ = false;
            SendError(bhttp::status::payload_too_large,
                      "the body is longer than " + std::to_string(kMaxBodyBytes) + " bytes");
            return;
        }
        if (error == bhttp::error::header_limit) {
            keepAlive_ = false;
            SendError(bhttp::status::request_header_fields_too_large,
                      "the request's header is too large");
            return;
        }
        if (error) {
            // Not HTTP: a short answer where the bytes allow one, then close.
            keepAlive_ = false;
            if (error.category() == bhttp::make_error_code(bhttp::error::bad_target).category())
                SendError(bhttp::status::bad_request, "malformed request: " + error.message());
            else
                Close();
            return;
        }
        Handle(parser_->release());
    }

    void Handle(bhttp::request<bhttp::string_body> request) {
        keepAlive_ = request.keep_alive();
        version_ = request.version();
        const auto host = request.find(bhttp::field::host);
        if (host == request.end() || !Shared().guard.HostAllowed(Std(host->value()))) {
            SendError(bhttp::status::forbidden, "the Host header must name this server");
            return;
        }
        const auto origin = request.find(bhttp::field::origin);
        if (origin != request.end() && !Shared().guard.OriginAllowed(Std(origin->value()))) {
            SendError(bhttp::status::forbidden,
                      "requests from another site's page are refused (Origin " +
                          std::string(Std(origin->value()).substr(0, 80)) + ")");
            return;
        }

        const ApiParse parse =
            ParseApiRequest(Std(request.method_string()), Std(request.target()), request.body());
        if (!parse.request) {
            SendError(static_cast<bhttp::status>(parse.status), parse.error);
            return;
        }
        const ApiRequest &api = *parse.request;
        switch (api.kind) {
        case ApiRequest::Kind::Asset:
            return SendAsset(api.asset);
        case ApiRequest::Kind::Stream:
            if (!beast::websocket::is_upgrade(request)) {
                SendError(bhttp::status::upgrade_required, "/api/stream is a WebSocket");
                return;
            }
            stream_.expires_never();
            StartWebSocketSession(std::move(stream_), std::move(request), slot_.SharedPtr());
            return;
        case ApiRequest::Kind::State: {
            const PanelSnapshot state = Shared().backend.Snapshot();
            json body = StateJson(state);
            body["version"] = state.version;
            body["smeter"] = SMeterJson(state);
            return SendJson(bhttp::status::ok, body);
        }
        case ApiRequest::Kind::MemoryList:
        case ApiRequest::Kind::MemoryRead: {
            const PanelSnapshot state = Shared().backend.Snapshot();
            if (state.memories.empty())
                return SendError(bhttp::status::bad_request, "this radio keeps no memory channels");
            if (api.kind == ApiRequest::Kind::MemoryList)
                return SendJson(bhttp::status::ok, StateJson(state)["memories"]);
            if (api.channel < 0 || api.channel >= static_cast<int>(state.memories.size()))
                return SendError(bhttp::status::bad_request,
                                 "the channel must be 0 to " +
                                     std::to_string(state.memories.size() - 1));
            return SendJson(bhttp::status::ok,
                            ChannelJson(state.memories[static_cast<size_t>(api.channel)]));
        }
        default:
            break;
        }

        const CommandCheck check = ToCommand(api, Shared().backend.Snapshot());
        if (!check.command) {
            SendError(static_cast<bhttp::status>(check.status), check.error);
            return;
        }
        // The connection waits for the radio; nothing else is read meanwhile.
        stream_.expires_never();
        Shared().backend.Submit(*check.command, [self = shared_from_this()](PanelReply reply) {
            self->SendJson(static_cast<bhttp::status>(reply.status), ReplyJson(reply));
        });
    }

    void SendAsset(const std::string &name) {
        const PageAsset *asset = FindPageAsset(name);
        if (!asset) {
            SendError(bhttp::status::not_found, "no such file '" + name + "'");
            return;
        }
        Response response{bhttp::status::ok, version_};
        response.set(bhttp::field::content_type, Beast(ContentTypeFor(name)));
        response.body().assign(asset->body.data(), asset->body.size());
        Send(std::move(response));
    }

    void SendError(bhttp::status status, const std::string &message) {
        SendJson(status, json{{"ok", false}, {"error", message}});
    }

    void SendJson(bhttp::status status, const json &body) {
        Response response{status, version_};
        response.set(bhttp::field::content_type, "application/json");
        response.body() = body.dump(-1, ' ', false, json::error_handler_t::replace);
        response.body() += '\n';
        Send(std::move(response));
    }

    void Send(Response response) {
        response.set(bhttp::field::server, "kovd");
        response.set(bhttp::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Content-Security-Policy",
                     "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                     "frame-ancestors 'none'");
        response.keep_alive(keepAlive_);
        response.prepare_payload();
        response_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(std::chrono::seconds(Shared().idleSeconds));
        bhttp::async_write(
            stream_, *response_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnWrite(error); });
    }

    void OnWrite(beast::error_code error) {
        response_.reset();
        if (error || !keepAlive_) {
            Close();
            return;
        }
        Read();
    }

    beast::tcp_stream stream_;
    ConnectionSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::shared_ptr<Response> response_;
    bool keepAlive_ = false;
    unsigned version_ = 11;
};

} // namespace

const RenderedState &ServerShared::Rendered() {
    const PanelSnapshot state = backend.Snapshot();
    if (state.version == rendered_.version) return rendered_;
    rendered_.version = state.version;
    rendered_.state = StateJson(state).dump(-1, ' ', false, json::error_handler_t::replace);
    const json smeter = SMeterJson(state);
    rendered_.smeter = smeter.is_null() ? "" : smeter.dump();
    rendered_.smeterTimeMs = state.smeterTimeMs;
    return rendered_;
}

struct PanelServer::Acceptor {
    explicit Acceptor(asio::io_context &context) : socket(context) {}
    tcp::acceptor socket;
};

PanelServer::PanelServer(asio::io_context &context, PanelBackend &backend, ServerOptions options)
    : context_(context), options_(std::move(options)),
      acceptor_(std::make_unique<Acceptor>(context)) {
    // The guard learns the port once it is bound.
    shared_ = std::make_shared<ServerShared>(backend, RequestGuard(options_.address, 0),
                                             options_.maxConnections, options_.idleSeconds);
}

PanelServer::~PanelServer() { Stop(); }

bool PanelServer::Start(std::string *error) {
    beast::error_code code;
    const auto address = asio::ip::make_address(options_.address, code);
    if (code) {
        *error = "--http: '" + options_.address + "' is not an IP address";
        return false;
    }
    const tcp::endpoint endpoint{address, options_.port};
    auto &socket = acceptor_->socket;
    socket.open(endpoint.protocol(), code);
    if (!code) socket.set_option(asio::socket_base::reuse_address(true), code);
    if (!code) socket.bind(endpoint, code);
    if (!code) socket.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        *error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) +
                 ": " + code.message();
        return false;
    }
    std::vector<std::string> names;
    char hostName[256] = {};
    if (gethostname(hostName, sizeof hostName - 1) == 0 && hostName[0] != '\0')
        names.emplace_back(hostName);
    shared_->guard = RequestGuard(options_.address, Port(), names);
    Accept();
    return true;
}

uint16_t PanelServer::Port() const {
    beast::error_code code;
    const auto endpoint = acceptor_->socket.local_endpoint(code);
    return code ? 0 : endpoint.port();
}

void PanelServer::Stop() {
    if (shared_->stopped) return;
    shared_->stopped = true;
    beast::error_code ignored;
    acceptor_->socket.close(ignored);
    // Closing may end a connection and change the set, so work on a copy.
    const std::set<Closable *> open = shared_->open;
    for (Closable *connection : open)
        if (shared_->open.count(connection)) connection->Close();
}

void PanelServer::Accept() {
    // Every connection runs on the loop thread, as the radio's change feed does.
    acceptor_->socket.async_accept(
        context_, [this, shared = shared_](beast::error_code error, tcp::socket socket) {
            if (shared->stopped) return;
            if (error) {
                // Out of descriptors, say: try again shortly instead of spinning.
                auto timer = std::make_shared<asio::steady_timer>(context_);
                timer->expires_after(std::chrono::milliseconds(100));
                timer->async_wait([this, shared, timer](beast::error_code) {
                    if (!shared->stopped) Accept();
                });
                return;
            }
            {
                if (shared->connections >= shared->maxConnections) {
                    // Over the limit: the client sees the connection close.
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<HttpSession>(std::move(socket), shared)->Run();
                }
            }
            Accept();
        });
}

} // namespace kovd::http
