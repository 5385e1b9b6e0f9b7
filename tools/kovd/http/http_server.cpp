/*
 * Listens for the panel's clients on the caller's io_context and gives each accepted socket to an
 * HTTP session. Start binds, builds the request guard for the bound port and begins the accept
 * chain, in which each completed accept asks for the next. The server and its sessions share one
 * ServerShared; its stopped flag ends the chain, and its set of open connections is what Stop
 * closes and Shutdown waits on. Stop is also the end of a Shutdown that had connections to wait
 * for.
 */
#include "tools/kovd/http/http_server.h"

#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include "tools/kovd/http/http_session.h"
#include "tools/kovd/http/server_shared.h"

namespace kovd::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;

// How long streams have to answer the goodbye before they are cut.
constexpr auto kGoodbyeBound = std::chrono::seconds(2);

struct PanelServer::Acceptor {
    explicit Acceptor(asio::io_context &context) : socket(context), goodbye(context) {}
    Tcp::acceptor socket;
    asio::steady_timer goodbye;
};

PanelServer::PanelServer(asio::io_context &context, RadioService &radio, ServerOptions options)
    : context_(context), options_(std::move(options)),
      acceptor_(std::make_unique<Acceptor>(context)) {
    // The guard learns the port once it is bound.
    shared_ = std::make_shared<ServerShared>(
        radio, options_.meterMarks, RequestGuard(options_.address, 0), options_.maxConnections,
        options_.maxStreams, options_.idleSeconds);
    shared_->requestSeconds = options_.requestSeconds;
    shared_->token = options_.token;
}

PanelServer::~PanelServer() { Stop(); }

bool PanelServer::Start(std::string *error) {
    beast::error_code code;
    const auto address = asio::ip::make_address(options_.address, code);
    if (code) {
        *error = "--http: '" + options_.address + "' is not an IP address";
        return false;
    }
    const Tcp::endpoint endpoint{address, options_.port};
    auto &socket = acceptor_->socket;
    // Each step runs only if those before it succeeded, so code keeps the first failure for the
    // sentence below.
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
    // One byte less than the array is offered, so the last stays zero and the name is terminated
    // even when gethostname cuts it short.
    char hostName[256] = {};
    if (gethostname(hostName, sizeof hostName - 1) == 0 && hostName[0] != '\0')
        names.emplace_back(hostName);
    names.insert(names.end(), options_.originHosts.begin(), options_.originHosts.end());
    // With port 0 the system picks the port, so the guard can be built only after bind, and must
    // be before Accept lets a request in.
    shared_->guard = RequestGuard(options_.address, Port(), names);
    Accept();
    return true;
}

uint16_t PanelServer::Port() const {
    beast::error_code code;
    const auto endpoint = acceptor_->socket.local_endpoint(code);
    return code ? 0 : endpoint.port();
}

// Closing may end a connection and change the set, so work on a copy.
std::vector<Closable *> PanelServer::OpenNow() const {
    std::vector<Closable *> open;
    for (const auto &[connection, entry] : shared_->open)
        open.push_back(connection);
    return open;
}

void PanelServer::Stop() {
    shared_->stopped = true;
    shared_->onEmpty = nullptr;
    acceptor_->goodbye.cancel();
    beast::error_code ignored;
    acceptor_->socket.close(ignored);
    // An earlier Close in this loop may have ended a later connection; its pointer in the copy is
    // then stale, so the set is asked first.
    for (Closable *connection : OpenNow())
        if (shared_->open.count(connection)) connection->Close();
    // The callback is taken out of the member before it runs, so a second Stop, such as the
    // destructor's, cannot call it again.
    if (shutdownDone_) std::exchange(shutdownDone_, nullptr)();
}

void PanelServer::Shutdown(std::function<void()> done) {
    shared_->stopped = true;
    beast::error_code ignored;
    acceptor_->socket.close(ignored);
    if (shared_->open.empty()) return done();
    shutdownDone_ = std::move(done);
    // Whichever comes first, the last connection leaving or the bound running out, ends in Stop,
    // which disarms the other.
    shared_->onEmpty = [this] { Stop(); };
    acceptor_->goodbye.expires_after(kGoodbyeBound);
    acceptor_->goodbye.async_wait([this](beast::error_code error) {
        if (!error) Stop();
    });
    for (Closable *connection : OpenNow())
        if (shared_->open.count(connection)) connection->GoingAway();
}

void PanelServer::Accept() {
    // Every connection runs on the loop thread, as the radio's change feed does.
    acceptor_->socket.async_accept(
        context_, [this, shared = shared_](beast::error_code error, Tcp::socket socket) {
            // The shared state is checked before this is touched: closing the acceptor completes
            // the wait with an error, possibly after the server is gone.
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
            if (shared->MakeRoom(SlotKind::Request)) {
                StartHttpSession(std::move(socket), shared);
            } else {
                // Every connection waits for the radio: this one sees a close.
                beast::error_code ignored;
                socket.close(ignored);
            }
            Accept();
        });
}

} // namespace kovd::http
