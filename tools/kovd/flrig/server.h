// The flrig door's listener: XML-RPC over HTTP, as flrig's own server
// answers its clients (fldigi, Hamlib's FLRig backend, loggers). One
// session a connection (session.h), at most kMaxSessions at once, over the
// core's door listener like the other doors.
#ifndef KOVD_FLRIG_SERVER_H
#define KOVD_FLRIG_SERVER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tools/kovd/door_listener.h"
#include "tools/kovd/radio_service.h"

namespace kovd::flrig {

// flrig's own port.
constexpr uint16_t kFlrigPort = 12345;
// At this many sessions a new client still gets in: the session idle
// longest (or, with none idle, the one waiting longest) is closed.
constexpr size_t kMaxSessions = 64;

class Session;
class Dispatcher;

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

private:
    std::shared_ptr<Dispatcher> dispatcher_;
    DoorListener<Session> listener_;
};

} // namespace kovd::flrig

#endif
