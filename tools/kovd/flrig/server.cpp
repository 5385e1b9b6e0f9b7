#include "tools/kovd/flrig/server.h"

#include "tools/kovd/flrig/method_table.h"
#include "tools/kovd/flrig/session.h"

namespace kovd::flrig {

Server::Server(boost::asio::io_context &io, RadioService &service,
               const boost::asio::ip::tcp::endpoint &endpoint)
    : dispatcher_(std::make_shared<Dispatcher>(
          service, std::make_shared<const FlrigWords>(service.State().names))),
      listener_(io, endpoint, "flrig", kMaxSessions,
                [&service, dispatcher = dispatcher_](boost::asio::ip::tcp::socket socket) {
                    return std::make_shared<Session>(std::move(socket), service, dispatcher);
                }) {}

Server::~Server() { Stop(); }

void Server::Start() { listener_.Start(); }

void Server::Stop() { listener_.Stop(); }

} // namespace kovd::flrig
