// One open panel's live stream: the state whenever it changes and every
// S-meter reading, newest first when the page reads slowly.
#ifndef KOVD_HTTP_WEBSOCKET_SESSION_H
#define KOVD_HTTP_WEBSOCKET_SESSION_H

#include <cstdint>
#include <memory>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "tools/kovd/http/server_shared.h"

namespace kovd::http {

// Largest message a page may send on the stream; a longer one closes it.
constexpr size_t kMaxStreamMessageBytes = 4096;

// Whether a page may close its stream with this code; any other is
// answered with 1002, a protocol error.
bool CloseCodeValid(uint16_t code);

void StartWebSocketSession(boost::beast::tcp_stream stream,
                           boost::beast::http::request<boost::beast::http::string_body> request,
                           std::shared_ptr<ServerShared> shared);

} // namespace kovd::http

#endif
