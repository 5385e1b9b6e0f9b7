// Host and Origin checks: a foreign name, a foreign port or a foreign
// page's origin is refused; this server's own names are not, nor, on every
// interface, the machine's own addresses (here a fixed list).
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tools/kovd/http/local_addresses.h"
#include "tools/kovd/http/request_guard.h"

namespace kovd::http {
namespace {

// The machine's addresses in these tests.
std::vector<std::string> MachineAddresses() {
    return {"10.0.0.7", "127.0.0.1", "192.168.1.20", "[::1]", "[fe80::1]"};
}

// Tests RequestGuard directly, without sockets. A guard is built from the listening address, the
// port and optional extra names, and then judges a Host value or a whole Origin. The table runs
// each value through both checks; the two tests after it cover the form of an Origin and the
// default port.
struct GuardCase {
    const char *listen;
    const char *value;
    bool host;   // the Host header's verdict
    bool origin; // the verdict on "http://" + value as an Origin
};

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, JudgesHostAndOrigin) {
    const GuardCase &c = GetParam();
    const RequestGuard guard(c.listen, 8073, {"shack-pc"}, MachineAddresses);
    EXPECT_EQ(guard.HostAllowed(c.value), c.host) << c.value;
    EXPECT_EQ(guard.OriginAllowed(std::string("http://") + c.value), c.origin) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GuardTest,
    ::testing::Values(GuardCase{"127.0.0.1", "127.0.0.1:8073", true, true},
                      GuardCase{"127.0.0.1", "localhost:8073", true, true},
                      GuardCase{"127.0.0.1", "LOCALHOST:8073", true, true},
                      GuardCase{"127.0.0.1", "[::1]:8073", true, true},
                      GuardCase{"127.0.0.1", "shack-pc:8073", true, true},
                      // DNS rebinding: a foreign name that resolves here.
                      GuardCase{"127.0.0.1", "attacker.example:8073", false, false},
                      GuardCase{"127.0.0.1", "localhost.attacker.example:8073", false, false},
                      GuardCase{"127.0.0.1", "127.0.0.1:8074", false, false},
                      GuardCase{"127.0.0.1", "127.0.0.1", false, false},
                      GuardCase{"127.0.0.1", "127.0.0.1:", false, false},
                      GuardCase{"127.0.0.1", "127.0.0.1:99999", false, false},
                      GuardCase{"127.0.0.1", "127.0.0.1:8073:1", false, false},
                      GuardCase{"127.0.0.1", "", false, false},
                      GuardCase{"127.0.0.1", "10.0.0.7:8073", false, false},
                      GuardCase{"127.0.0.1", "user@127.0.0.1:8073", false, false},
                      // On every interface, any address of the machine may be used.
                      GuardCase{"0.0.0.0", "10.0.0.7:8073", true, true},
                      GuardCase{"0.0.0.0", "192.168.1.20:8073", true, true},
                      GuardCase{"0.0.0.0", "localhost:8073", true, true},
                      GuardCase{"0.0.0.0", "shack-pc:8073", true, true},
                      GuardCase{"0.0.0.0", "attacker.example:8073", false, false},
                      // Any other address names itself in a Host, but a page
                      // from it is another server's.
                      GuardCase{"0.0.0.0", "203.0.113.9:8073", true, false},
                      GuardCase{"0.0.0.0", "10.0.0.8:8073", true, false},
                      GuardCase{"0.0.0.0", "10.0.0.7:8074", false, false},
                      // 0.0.0.0 serves IPv4 alone; :: both.
                      GuardCase{"0.0.0.0", "[fe80::1]:8073", true, false},
                      GuardCase{"::", "[fe80::1]:8073", true, true},
                      GuardCase{"::", "[FE80:0::1]:8073", true, true},
                      GuardCase{"::", "10.0.0.7:8073", true, true},
                      GuardCase{"::", "[2001:db8::9]:8073", true, false},
                      // On one address: that address, not loopback nor the
                      // machine's other addresses.
                      GuardCase{"192.168.1.20", "192.168.1.20:8073", true, true},
                      GuardCase{"192.168.1.20", "192.168.1.21:8073", false, false},
                      GuardCase{"192.168.1.20", "10.0.0.7:8073", false, false},
                      GuardCase{"192.168.1.20", "localhost:8073", true, false},
                      GuardCase{"192.168.1.20", "shack-pc:8073", true, true},
                      GuardCase{"fe80::1", "[fe80::1]:8073", true, true}),
    [](const ::testing::TestParamInfo<GuardCase> &row) {
        return testsupport::CaseName(row.index,
                                     std::string(row.param.listen) + " " + row.param.value);
    });

// An Origin is scheme, host and port with nothing after them, so even a trailing slash is refused,
// as is https on the right host and port.
TEST(GuardTest, AnOriginMustBePlainHttpOfThisServer) {
    const RequestGuard guard("127.0.0.1", 8073);
    EXPECT_FALSE(guard.OriginAllowed("null"));
    EXPECT_FALSE(guard.OriginAllowed("https://127.0.0.1:8073"));
    EXPECT_FALSE(guard.OriginAllowed("http://127.0.0.1:8073/"));
    EXPECT_FALSE(guard.OriginAllowed("file://"));
    EXPECT_TRUE(guard.OriginAllowed("http://127.0.0.1:8073"));
}

// Clients leave out the port when it is 80, the default for http, so the bare name and the one
// with ":80" must both pass.
TEST(GuardTest, PortEightyNeedsNoPortInTheHost) {
    const RequestGuard guard("127.0.0.1", 80);
    EXPECT_TRUE(guard.HostAllowed("localhost"));
    EXPECT_TRUE(guard.HostAllowed("localhost:80"));
    EXPECT_FALSE(guard.HostAllowed("localhost:8073"));
}

// The machine's addresses are asked at each request: one given by DHCP
// after the start counts, one given up does not.
TEST(GuardTest, TheMachinesAddressesAreThoseOfTheMoment) {
    std::vector<std::string> now = {"10.0.0.7"};
    const RequestGuard guard("0.0.0.0", 8073, {}, [&] { return now; });
    EXPECT_TRUE(guard.OriginAllowed("http://10.0.0.7:8073"));
    EXPECT_FALSE(guard.OriginAllowed("http://10.0.0.9:8073"));
    now = {"10.0.0.9"};
    EXPECT_FALSE(guard.OriginAllowed("http://10.0.0.7:8073"));
    EXPECT_TRUE(guard.OriginAllowed("http://10.0.0.9:8073"));
}

// With no list given, the guard reads the machine's own: loopback is among
// them, a documentation address never.
TEST(GuardTest, TheMachinesOwnAddressesIncludeLoopbackOnly) {
    const std::vector<std::string> own = LocalAddresses();
    EXPECT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end());
    const RequestGuard guard("0.0.0.0", 8073);
    for (const std::string &address : own) {
        if (address.front() == '[') continue; // 0.0.0.0 serves IPv4 alone
        EXPECT_TRUE(guard.OriginAllowed("http://" + address + ":8073")) << address;
    }
    EXPECT_FALSE(guard.OriginAllowed("http://203.0.113.9:8073"));
}

TEST(OriginHostNameTest, TakesNamesAndAddressesInAnOriginsForm) {
    const std::pair<const char *, const char *> taken[] = {
        {"shack-pc", "shack-pc"},
        {"Radio.Example", "radio.example"},
        {"203.0.113.9", "203.0.113.9"},
        {"2001:DB8::1", "[2001:db8::1]"},
        {"[2001:db8:0::1]", "[2001:db8::1]"},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
    };
    for (const auto &[text, name] : taken)
        EXPECT_EQ(OriginHostName(text).value_or("(refused)"), name) << text;
    for (const char *text : {"", "bad name", "a..b", "-a.example", "a-.example", "10.0.0",
                             "shack:8073", "http://shack", "shack/", "[::1", "a_b"})
        EXPECT_FALSE(OriginHostName(text)) << text;
}

} // namespace
} // namespace kovd::http
