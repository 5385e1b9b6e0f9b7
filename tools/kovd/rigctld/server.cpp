/*
 * Wires the door listener to the radio service: each accepted socket becomes a Session that shares
 * one table of mode names.
 */
#include "tools/kovd/rigctld/server.h"

#include "tools/kovd/rigctld/client_session.h"

namespace kovd::rigctld {

// modes_ is declared before listener_, so it is already built when the session factory copies the
// pointer.
Server::Server(boost::asio::io_context &io, RadioService &service,
               const boost::asio::ip::tcp::endpoint &endpoint)
    : modes_(std::make_shared<HamlibModes>(service.State().names)),
      listener_(io, endpoint, "rigctld", kMaxSessions,
                [&service, modes = modes_](boost::asio::ip::tcp::socket socket) {
                    return std::make_shared<Session>(std::move(socket), service, modes);
                }) {}

Server::~Server() { Stop(); }

void Server::Start() { listener_.Start(); }

void Server::Stop() { listener_.Stop(); }

size_t Server::SessionCount() const { return listener_.SessionCount(); }

} // namespace kovd::rigctld
