// One HTTP connection of the panel: requests read within their limits,
// held to the Host and Origin rules, answered by the routes (or handed over
// to the stream), one at a time, with the same safe headers on every answer.
#ifndef KOVD_HTTP_HTTP_SESSION_H
#define KOVD_HTTP_HTTP_SESSION_H

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "tools/kovd/http/server_shared.h"

namespace kovd::http {

// Largest request header; a longer one gets a 431 and the connection ends.
constexpr size_t kMaxHeaderBytes = 8 * 1024;

void StartHttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerShared> shared);

} // namespace kovd::http

#endif
