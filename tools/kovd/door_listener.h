// A door's listener, the same for every door that serves sessions over TCP:
// binds and listens, accepts (waiting a little after a failed accept, out of
// descriptors say, instead of spinning), keeps at most `limit` sessions and
// makes room for a new one by the core's one rule (connection_room.h), and
// closes them all at the end. A Session offers Start(), Close(), Closed(),
// Busy(), Since() and CountProgressIn().
#ifndef KOVD_DOOR_LISTENER_H
#define KOVD_DOOR_LISTENER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/kovd/connection_room.h"
#include "tools/kovd/log.h"

namespace kovd {

template <typename Session> class DoorListener {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using Make = std::function<std::shared_ptr<Session>(Socket)>;

    // Binds and listens; throws boost::system::system_error when it cannot.
    // `door` names it in the log ("rigctld", "flrig").
    DoorListener(boost::asio::io_context &io, const boost::asio::ip::tcp::endpoint &endpoint,
                 std::string door, size_t limit, Make make)
        : door_(std::move(door)), limit_(limit), make_(std::move(make)), acceptor_(io), retry_(io) {
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    }
    ~DoorListener() { Stop(); }
    DoorListener(const DoorListener &) = delete;
    DoorListener &operator=(const DoorListener &) = delete;

    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }
    void Start() { Accept(); }
    // Stops accepting and closes every session.
    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        retry_.cancel();
        for (const auto &weak : sessions_)
            if (auto session = weak.lock()) session->Close();
    }
    size_t SessionCount() const {
        size_t count = 0;
        for (const auto &session : sessions_)
            count += session.expired() ? 0 : 1;
        return count;
    }

private:
    void Accept() {
        acceptor_.async_accept([this](boost::system::error_code error, Socket socket) {
            if (stopped_) return;
            if (error) {
                Log(door_ + ": accept failed: " + error.message());
                retry_.expires_after(std::chrono::milliseconds(100));
                retry_.async_wait([this](boost::system::error_code waitError) {
                    if (!waitError && !stopped_) Accept();
                });
                return;
            }
            if (!MakeRoom()) {
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
                auto session = make_(std::move(socket));
                session->CountProgressIn(progress_);
                sessions_.push_back(session);
                session->Start();
            }
            Accept();
        });
    }

    bool MakeRoom() {
        sessions_.remove_if([](const std::weak_ptr<Session> &weak) {
            auto session = weak.lock();
            return !session || session->Closed();
        });
        ConnectionRoom<std::shared_ptr<Session>> room(limit_);
        for (const auto &weak : sessions_)
            if (auto session = weak.lock()) room.Count(session, session->Since(), session->Busy());
        return room.Make([this](const std::shared_ptr<Session> &oldest, bool waiting) {
            if (LogVerbosity() >= kLogConnections)
                Log(door_ + ": " + std::to_string(limit_) + " clients connected; the one " +
                    (waiting ? "waiting longest on the radio" : "idle longest") +
                    " is closed to make room");
            oldest->Close();
        });
    }

    const std::string door_;
    const size_t limit_;
    Make make_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::list<std::weak_ptr<Session>> sessions_;
    std::shared_ptr<uint64_t> progress_ = std::make_shared<uint64_t>(0); // orders their progress
    bool stopped_ = false;
};

} // namespace kovd

#endif
