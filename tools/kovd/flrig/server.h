// The flrig door's listener: XML-RPC over HTTP, as flrig's own server
// answers its clients (fldigi, Hamlib's FLRig backend, loggers). One
// session a connection (session.h), at most kMaxSessions at once, all on
// kovd's core like the other doors.
#ifndef KOVD_FLRIG_SERVER_H
#define KOVD_FLRIG_SERVER_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/kovd/radio_service.h"

namespace kovd::flrig {

// flrig's own port.
constexpr uint16_t kFlrigPort = 12345;
// At this many sessions a new client still gets in: the session idle
// longest is closed to make room.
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

    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }
    void Start();
    // Stops accepting and closes every session.
    void Stop();

private:
    void Accept();
    bool MakeRoom();

    RadioService &service_;
    std::shared_ptr<Dispatcher> dispatcher_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::list<std::weak_ptr<Session>> sessions_;
    std::shared_ptr<uint64_t> progress_;
    bool stopped_ = false;
};

} // namespace kovd::flrig

#endif
