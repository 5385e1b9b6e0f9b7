// The rigctld listener: one session per connection (client_session.h), at
// most kMaxSessions at once.
#ifndef KOVD_RIGCTLD_SERVER_H
#define KOVD_RIGCTLD_SERVER_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_service.h"

namespace kovd::rigctld {

// At this many sessions a new client still gets in: the session idle
// longest is closed to make room.
constexpr size_t kMaxSessions = 256;

class Session;

class Server {
public:
    // Binds and listens; throws boost::system::system_error when it cannot.
    Server(boost::asio::io_context &io, RadioService &service,
           const boost::asio::ip::tcp::endpoint &endpoint);
    ~Server();

    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }
    void Start();
    // Stops accepting and closes every session.
    void Stop();
    size_t SessionCount() const;

private:
    void Accept();
    // At kMaxSessions, closes the session idle longest; false when every
    // one waits for the radio.
    bool MakeRoom();

    RadioService &service_;
    // Hamlib's names for the radio's modes, shared by every session.
    std::shared_ptr<const HamlibModes> modes_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::shared_ptr<std::list<std::weak_ptr<Session>>> sessions_;
    std::shared_ptr<uint64_t> progress_; // orders the sessions' progress
    bool stopped_ = false;
};

} // namespace kovd::rigctld

#endif
