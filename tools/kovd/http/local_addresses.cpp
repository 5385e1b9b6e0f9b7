/*
 * Lists the machine's interface addresses and brings an address given in a URL to the same
 * spelling. Both functions print through inet_ntop and put IPv6 in brackets, so their results can
 * be compared as plain strings.
 */
#include "tools/kovd/http/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace kovd::http {

std::vector<std::string> LocalAddresses() {
    std::vector<std::string> addresses;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before
        // sa_family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr)
                addresses.emplace_back(text);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
            if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) != nullptr)
                addresses.push_back("[" + std::string(text) + "]");
        }
    }
    freeifaddrs(list);
    // unique drops only neighbours that are equal, so the list is sorted first.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

std::optional<std::string> CanonicalAddress(std::string_view host) {
    char text[INET6_ADDRSTRLEN] = {};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        // inet_pton needs a terminated string, which a view does not promise. "[FE80::1]" is read
        // as "FE80::1" and returned as "[fe80::1]".
        const std::string inner(host.substr(1, host.size() - 2));
        in6_addr v6{};
        if (inet_pton(AF_INET6, inner.c_str(), &v6) != 1 ||
            inet_ntop(AF_INET6, &v6, text, sizeof text) == nullptr)
            return std::nullopt;
        return "[" + std::string(text) + "]";
    }
    const std::string plain(host);
    in_addr v4{};
    if (inet_pton(AF_INET, plain.c_str(), &v4) != 1 ||
        inet_ntop(AF_INET, &v4, text, sizeof text) == nullptr)
        return std::nullopt;
    return std::string(text);
}

} // namespace kovd::http
