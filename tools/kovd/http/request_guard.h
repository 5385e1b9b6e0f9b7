// Who may talk to the panel: a request must name this server in its Host
// header (a web site that rebinds its own name to 127.0.0.1 names itself),
// and a request that comes from a page (it carries an Origin) must come from
// a page kovd itself serves: from an address kovd listens on, or a name the
// user gave it. A foreign site's page in the same browser, served from a
// name or from any other address, cannot drive the radio.
#ifndef KOVD_HTTP_REQUEST_GUARD_H
#define KOVD_HTTP_REQUEST_GUARD_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovd::http {

// The machine's addresses in the canonical text of local_addresses.h.
using AddressSource = std::function<std::vector<std::string>()>;

class RequestGuard {
public:
    // `listenAddress` as given to --http (an IP address; 0.0.0.0 or :: for
    // every interface); `names` are further host names that reach this
    // machine (its host name, the names given with --http-origin-host).
    // Listening on every interface, `machineAddresses` tells which
    // addresses the machine has at the time of a request.
    RequestGuard(std::string listenAddress, uint16_t port, std::vector<std::string> names = {},
                 AddressSource machineAddresses = {});

    // The value of a Host header: "127.0.0.1:8073", "localhost:8073",
    // "[::1]:8073"; without a port it means port 80. Listening on every
    // interface, any IP address is taken: an address, unlike a name, cannot
    // be rebound by a foreign site.
    bool HostAllowed(std::string_view host) const;

    // The value of an Origin header: "http://" and a host of a page kovd
    // serves: a name above, the address it listens on, loopback where it
    // listens there, and, on every interface, one of the machine's own
    // addresses now. A request without an Origin comes from a script, not
    // from a page, and is judged by its Host alone.
    bool OriginAllowed(std::string_view origin) const;

private:
    std::string address_;
    uint16_t port_;
    bool everyInterface_;
    bool everyV6Interface_;                // "::": IPv6 addresses too
    std::vector<std::string> names_;       // for the Host
    std::vector<std::string> originNames_; // for the Origin, beside the machine's addresses
    AddressSource machineAddresses_;
};

// A name given with --http-origin-host: a host name ("shack.example",
// "radio-pc") or one IP address, in the form an Origin gives it (lower case,
// an IPv6 address in brackets); nothing when it is neither.
std::optional<std::string> OriginHostName(std::string_view text);

} // namespace kovd::http

#endif
