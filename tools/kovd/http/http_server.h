// The panel's listener on kovd's io_context: binds the address, takes
// connections up to the limit (each an HTTP session, http_session.h, which
// may become a stream, websocket_session.h) and closes them all on Stop.
#ifndef KOVD_HTTP_HTTP_SERVER_H
#define KOVD_HTTP_HTTP_SERVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "tools/kovd/http/state_json.h"
#include "tools/kovd/radio_service.h"

namespace kovd::http {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8073; // 0: any free port
    // At either limit a new client is still let in: the connection of its
    // kind that made no progress for longest is closed to make room.
    size_t maxConnections = 64; // connections for pages and API calls
    size_t maxStreams = 64;
    int idleSeconds = 30;   // an HTTP connection silent this long is closed
    int requestSeconds = 5; // a request begun must be complete within this
    // What a client beyond loopback must show (access_token.h); empty: only
    // loopback clients are served.
    std::string token;
    // Further names (or addresses) a page of the panel may be served from,
    // as OriginHostName gives them: a name in the local DNS, an address a
    // router forwards.
    std::vector<std::string> originHosts;
    // The S-meter bar's marks (MeterMarks of kovd's calibration).
    std::vector<MeterMark> meterMarks;
};

struct ServerShared;
class Closable;

class PanelServer {
public:
    PanelServer(boost::asio::io_context &context, RadioService &radio, ServerOptions options);
    ~PanelServer();
    PanelServer(const PanelServer &) = delete;
    PanelServer &operator=(const PanelServer &) = delete;

    // Binds and starts accepting. On failure returns false with a sentence.
    bool Start(std::string *error);
    // The bound port (useful with port 0).
    uint16_t Port() const;
    // Stops accepting and closes every open connection.
    void Stop();
    // Stops accepting, says goodbye to every open connection and calls
    // `done` once they are gone, or after a short bound with the rest
    // closed.
    void Shutdown(std::function<void()> done);

private:
    void Accept();
    std::vector<Closable *> OpenNow() const;

    boost::asio::io_context &context_;
    ServerOptions options_;
    std::shared_ptr<ServerShared> shared_;
    struct Acceptor;
    std::unique_ptr<Acceptor> acceptor_;
    std::function<void()> shutdownDone_;
};

} // namespace kovd::http

#endif
