// Host and Origin checks: a foreign name, a foreign port or a foreign
// page's origin is refused; this server's own names are not.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tools/kovd/http/request_guard.h"

namespace kovd::http {
namespace {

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
    // "shack-pc" is an extra name given to the guard, so it is accepted like the built-in local
    // names.
    const RequestGuard guard(c.listen, 8073, {"shack-pc"});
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
                      GuardCase{"0.0.0.0", "attacker.example:8073", false, false},
                      GuardCase{"192.168.1.20", "192.168.1.20:8073", true, true},
                      GuardCase{"192.168.1.20", "192.168.1.21:8073", false, false}),
    [](const ::testing::TestParamInfo<GuardCase> &row) {
        // The values hold dots, colons and brackets, which GoogleTest does not allow in test
        // names, so the name is made by CaseName with the row's index.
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

} // namespace
} // namespace kovd::http
