/*
 * Judges a request by the text of its Host and Origin headers. SplitHost cuts either one into a
 * lower-case name and a port, and the port must be the server's own. The constructor builds two
 * lists because a Host is compared as it is spelt, while an address in an Origin is first brought
 * to its canonical text. When listening on every interface, an Origin's address may also match one
 * the machine has at that moment.
 */
#include "tools/kovd/http/request_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tools/kovd/http/local_addresses.h"

namespace kovd::http {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// IPv6 counts only inside brackets, as a Host header writes it. inet_pton takes IPv4 only as four
// decimal parts, so "127.1" is no literal here.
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
        // Outside brackets a second colon is refused, since "::1" would not tell where the address
        // ends and a port begins.
        colon = text.find(':');
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
            return false;
    }
    *name = Lower(text.substr(0, colon));
    *port = 80;
    // For "[::1]:8073" the bracket closes at index 4 and the colon is at 5, giving "[::1]" and
    // 8073. Without a colon the whole text is the name and port 80 stands.
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        unsigned value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so the end must be checked
        // too: "80x" is refused, as are 0 and 70000.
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

// Expects the text CanonicalAddress gives: a host name such as "127.example" would match the
// prefix as well.
bool IsLoopbackAddress(const std::string &canonical) {
    return canonical.rfind("127.", 0) == 0 || canonical == "[::1]";
}

// A host name of dot-separated labels of letters, digits and inner hyphens.
bool IsDnsName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    // The `<=` gives a trailing dot one more round with an empty label, so "radio." is refused.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
            }))
            return false;
        start = end + 1;
    }
    // A browser reads a host ending in a number as an IPv4 address.
    const std::string_view last = name.substr(name.rfind('.') + 1);
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is the last
    // label: "1234" is refused, "pc1" passes.
    return !std::all_of(last.begin(), last.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace

RequestGuard::RequestGuard(std::string listenAddress, uint16_t port, std::vector<std::string> names,
                           AddressSource machineAddresses)
    : address_(Lower(listenAddress)), port_(port),
      everyInterface_(address_ == "0.0.0.0" || address_ == "::" || address_ == "[::]"),
      everyV6Interface_(address_ == "::" || address_ == "[::]"),
      machineAddresses_(machineAddresses ? std::move(machineAddresses) : LocalAddresses) {
    // A bare "::1" becomes "[::1]", the form SplitHost yields, or no Host could match it.
    if (address_.find(':') != std::string::npos && address_.front() != '[')
        address_ = "[" + address_ + "]";
    const std::optional<std::string> bound = CanonicalAddress(address_);
    const std::vector<std::string> loopback = {"localhost", "127.0.0.1", "[::1]"};
    names_ = loopback;
    names_.push_back(address_);
    if (everyInterface_ || (bound && IsLoopbackAddress(*bound))) originNames_ = loopback;
    if (!everyInterface_) originNames_.push_back(bound.value_or(address_));
    for (auto &name : names) {
        names_.push_back(Lower(name));
        originNames_.push_back(CanonicalAddress(Lower(name)).value_or(Lower(name)));
    }
}

bool RequestGuard::HostAllowed(std::string_view host) const {
    std::string name;
    uint16_t port = 0;
    if (!SplitHost(host, &name, &port) || port != port_) return false;
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
    return everyInterface_ && IsIpLiteral(name);
}

bool RequestGuard::OriginAllowed(std::string_view origin) const {
    constexpr std::string_view kScheme = "http://";
    if (origin.substr(0, kScheme.size()) != kScheme) return false;
    std::string name;
    uint16_t port = 0;
    if (!SplitHost(origin.substr(kScheme.size()), &name, &port) || port != port_) return false;
    const std::optional<std::string> address = CanonicalAddress(name);
    const std::string &shown = address ? *address : name;
    if (std::find(originNames_.begin(), originNames_.end(), shown) != originNames_.end())
        return true;
    // A page kovd serves on every interface comes from one of the machine's
    // addresses; any other address is another server's.
    if (!everyInterface_ || !address) return false;
    if (address->front() == '[' && !everyV6Interface_) return false;
    // Asked anew for each such request, so an address gained or lost since the start counts.
    const std::vector<std::string> own = machineAddresses_();
    return std::find(own.begin(), own.end(), *address) != own.end();
}

std::optional<std::string> OriginHostName(std::string_view text) {
    const std::string lower = Lower(text);
    if (auto address = CanonicalAddress(lower)) return address;
    // An IPv6 address typed without brackets gets a second try with them. "radio-pc:8073" fails
    // that and IsDnsName too, so a name with a port yields nothing.
    if (lower.find(':') != std::string::npos)
        if (auto address = CanonicalAddress("[" + lower + "]")) return address;
    if (IsDnsName(lower)) return lower;
    return std::nullopt;
}

} // namespace kovd::http
