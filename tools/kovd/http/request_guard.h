// Who may talk to the panel: a request must name this server in its Host
// header (a web site that rebinds its own name to 127.0.0.1 names itself),
// and a state-changing request or a WebSocket upgrade that comes from a page
// must come from the panel's own origin (a foreign site's page in the same
// browser cannot drive the radio).
#ifndef KOVD_HTTP_REQUEST_GUARD_H
#define KOVD_HTTP_REQUEST_GUARD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovd::http {

class RequestGuard {
public:
    // `listenAddress` as given to --http (an IP address; 0.0.0.0 or :: for
    // every interface); `names` are further host names that reach this
    // machine (its host name, for a server reachable from the network).
    RequestGuard(std::string listenAddress, uint16_t port, std::vector<std::string> names = {});

    // The value of a Host header: "127.0.0.1:8073", "localhost:8073",
    // "[::1]:8073"; without a port it means port 80.
    bool HostAllowed(std::string_view host) const;

    // The value of an Origin header: "http://" and an allowed host. A
    // request without an Origin comes from a script, not from a page, and is
    // judged by its Host alone.
    bool OriginAllowed(std::string_view origin) const;

private:
    std::string address_;
    uint16_t port_;
    bool everyInterface_;
    std::vector<std::string> names_;
};

} // namespace kovd::http

#endif
