#include "tools/kovd/flrig/server.h"
#include "tools/kovd/connection_room.h"

#include <string>

#include "tools/kovd/flrig/method_table.h"
#include "tools/kovd/flrig/session.h"
#include "tools/kovd/log.h"

namespace kovd::flrig {

namespace asio = boost::asio;
using asio::ip::tcp;

Server::Server(asio::io_context &io, RadioService &service, const tcp::endpoint &endpoint)
    : service_(service), dispatcher_(std::make_shared<Dispatcher>(
                             service, std::make_shared<const FlrigWords>(service.State().names))),
      acceptor_(io), retry_(io), progress_(std::make_shared<uint64_t>(0)) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

Server::~Server() { Stop(); }

void Server::Start() { Accept(); }

void Server::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (stopped_) return;
        if (error) {
            // Out of descriptors, say: wait a little instead of spinning.
            Log("flrig: accept failed: " + error.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](boost::system::error_code waitError) {
                if (!waitError && !stopped_) Accept();
            });
            return;
        }
        if (!MakeRoom()) {
            if (LogVerbosity() >= kLogConnections)
                Log("flrig: a client turned away: " + std::to_string(kMaxSessions) +
                    " are connected and wait for the radio");
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            socket.set_option(tcp::no_delay(true), error);
            auto session = std::make_shared<Session>(std::move(socket), service_, dispatcher_);
            session->CountProgressIn(progress_);
            sessions_.push_back(session);
            session->Start();
        }
        Accept();
    });
}

bool Server::MakeRoom() {
    sessions_.remove_if([](const std::weak_ptr<Session> &s) {
        auto session = s.lock();
        return !session || session->Closed();
    });
    ConnectionRoom<std::shared_ptr<Session>> room(kMaxSessions);
    for (const auto &weak : sessions_)
        if (auto session = weak.lock()) room.Count(session, session->Since(), session->Busy());
    return room.Make([](const std::shared_ptr<Session> &oldest, bool waiting) {
        if (LogVerbosity() >= kLogConnections)
            Log("flrig: " + std::to_string(kMaxSessions) + " clients connected; the one " +
                (waiting ? "waiting longest on the radio" : "idle longest") +
                " is closed to make room");
        oldest->Close();
    });
}

void Server::Stop() {
    if (stopped_) return;
    stopped_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    for (const auto &weak : sessions_)
        if (auto session = weak.lock()) session->Close();
}

} // namespace kovd::flrig
