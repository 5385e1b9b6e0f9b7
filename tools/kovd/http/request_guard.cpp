/*
 * Decides whether a Host or Origin header names this server. The constructor builds a list of
 * accepted names in lower case, with v6 addresses in brackets, and SplitHost brings each incoming
 * host to the same form, so a plain comparison is enough. An Origin is stripped of its scheme and
 * then judged by the same host check. The port must match too, and a malformed header is refused
 * rather than repaired.
 */
#include "tools/kovd/http/request_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kovd::http {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A v6 address counts only inside brackets, which SplitHost leaves in the name; inet_pton wants it
// without them. The 16 bytes hold an address of either family.
bool IsIpLiteral(const std::string &host) {
    unsigned char buffer[16];
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), buffer) == 1;
    return inet_pton(AF_INET, host.c_str(), buffer) == 1;
}

// Splits "name:port" or "[v6]:port"; false when the form is wrong.
bool SplitHost(std::string_view text, std::string *name, uint16_t *port) {
    if (text.empty() || text.size() > 255) return false;
    size_t colon = std::string_view::npos;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            colon = close + 1;
        }
    } else {
        // Outside brackets a second colon means a bare v6 address, whose port cannot be told
        // apart, so "::1:80" is refused.
        colon = text.find(':');
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
            return false;
    }
    *name = Lower(text.substr(0, colon));
    *port = 80;
    // The whole rest must be a number from 1 to 65535: "localhost:", "localhost:0" and
    // "localhost:80x" are all refused, while no colon at all leaves port 80.
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        unsigned value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            value == 0 || value > 65535)
            return false;
        *port = static_cast<uint16_t>(value);
    }
    if (name->empty()) return false;
    return std::all_of(name->begin(), name->end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
               c == '[' || c == ']';
    });
}

} // namespace

RequestGuard::RequestGuard(std::string listenAddress, uint16_t port, std::vector<std::string> names)
    : address_(Lower(listenAddress)), port_(port),
      everyInterface_(address_ == "0.0.0.0" || address_ == "::" || address_ == "[::]") {
    // A v6 listen address gets the brackets a Host header carries, so "::1" is stored as "[::1]"
    // and can match.
    if (address_.find(':') != std::string::npos && address_.front() != '[')
        address_ = "[" + address_ + "]";
    names_.push_back("localhost");
    names_.push_back("127.0.0.1");
    names_.push_back("[::1]");
    names_.push_back(address_);
    for (auto &name : names)
        names_.push_back(Lower(name));
}

bool RequestGuard::HostAllowed(std::string_view host) const {
    std::string name;
    uint16_t port = 0;
    if (!SplitHost(host, &name, &port) || port != port_) return false;
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
    // Listening on every interface, any of the machine's addresses may be
    // used; an address, unlike a name, cannot be rebound by a foreign site.
    return everyInterface_ && IsIpLiteral(name);
}

bool RequestGuard::OriginAllowed(std::string_view origin) const {
    constexpr std::string_view kScheme = "http://";
    if (origin.substr(0, kScheme.size()) != kScheme) return false;
    return HostAllowed(origin.substr(kScheme.size()));
}

} // namespace kovd::http
