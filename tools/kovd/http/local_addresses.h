// The machine's own addresses, as the panel's origin check compares them:
// each interface's IPv4 and IPv6 address in its canonical text ("10.0.0.7",
// "[fe80::1]"), read afresh at every call so that an address given by DHCP
// after the start counts.
#ifndef KOVD_HTTP_LOCAL_ADDRESSES_H
#define KOVD_HTTP_LOCAL_ADDRESSES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovd::http {

// Every address of every interface that is up; IPv6 ones in brackets.
std::vector<std::string> LocalAddresses();

// An IP literal as a URL's host gives it ("10.0.0.7", "[FE80::1]") in the
// canonical text LocalAddresses uses; nothing when it is no IP literal.
std::optional<std::string> CanonicalAddress(std::string_view host);

} // namespace kovd::http

#endif
