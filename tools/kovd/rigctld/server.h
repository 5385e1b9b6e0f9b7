// The rigctld listener: one session per connection (client_session.h), at
// most kMaxSessions at once, over the core's door listener.
#ifndef KOVD_RIGCTLD_SERVER_H
#define KOVD_RIGCTLD_SERVER_H

#include <cstddef>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tools/kovd/door_listener.h"
#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_service.h"

namespace kovd::rigctld {

// At this many sessions a new client still gets in: the session idle
// longest (or, with none idle, the one waiting longest) is closed.
constexpr size_t kMaxSessions = 256;

class Session;

class Server {
public:
    // Binds and listens; throws boost::system::system_error when it cannot.
    Server(boost::asio::io_context &io, RadioService &service,
           const boost::asio::ip::tcp::endpoint &endpoint);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return listener_.LocalEndpoint(); }
    void Start();
    // Stops accepting and closes every session.
    void Stop();
    size_t SessionCount() const;

private:
    // Hamlib's names for the radio's modes, shared by every session.
    std::shared_ptr<const HamlibModes> modes_;
    DoorListener<Session> listener_;
};

} // namespace kovd::rigctld

#endif
