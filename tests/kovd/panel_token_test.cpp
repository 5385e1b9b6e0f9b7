// The panel's token from another machine, end to end: kovd in a network
// namespace of the test's own, the client in a second one joined to it
// (tests/support/network_namespaces.h).
#include <cctype>
#include <csignal>

#include "tests/kovd/kovd_test.h"
#include "tests/support/network_namespaces.h"

namespace kovdtest {
namespace {

using testsupport::CurlAnswer;
using testsupport::kServerAddress;
using testsupport::NamespacePair;

using Answer = CurlAnswer;

// One GET with curl from the client's namespace; its status and headers.
Answer GetFrom(const NamespacePair &pair, const std::string &url, const std::string &cookie = "") {
    return testsupport::GetInNamespace(pair.Client(), url,
                                       cookie.empty()
                                           ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Cookie: " + cookie});
}

// "kovd_token=...", the cookie a Set-Cookie header sets; "" without one.
std::string CookieSet(const std::string &headers) {
    const std::string field = "set-cookie: ";
    std::string lower;
    for (char c : headers)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(field);
    if (at == std::string::npos) return {};
    const size_t start = at + field.size();
    return headers.substr(start, headers.find_first_of(";\r\n", start) - start);
}

class PanelTokenTest : public KovdTest {};

TEST_F(PanelTokenTest, FromAnotherMachineOnlyWithTheTokenOrItsCookie) {
    const NamespacePair pair;
    if (!pair.Problem().empty())
        GTEST_SKIP() << "network namespaces cannot be made here (root and ip netns are needed): "
                     << pair.Problem();
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    const testsupport::TempFolder state("kov-kovd-state");
    testsupport::KovdLaunch launch;
    launch.under = {"ip", "netns", "exec", pair.Server()};
    // Its notify socket is abstract, so of this namespace only: the panel's line is enough.
    launch.environment = {"STATE_DIRECTORY=" + state.Path()};
    kovd_ = std::make_unique<KovdProcess>(
        std::vector<std::string>{"--module", "kov_ft99", "--device", Radio().Device(), "--http",
                                 std::string(kServerAddress) + ":0"},
        KovdProcess::Until::Listening, launch);
    ASSERT_TRUE(Kovd().Started()) << Kovd().Log();
    const std::string address = Kovd().PanelAddress();
    const size_t token = address.find("?token=");
    ASSERT_NE(token, std::string::npos) << address;
    const std::string base = address.substr(0, token);
    ASSERT_EQ(base, "http://" + std::string(kServerAddress) + ":" +
                        std::to_string(Kovd().PanelPort()) + "/");

    EXPECT_EQ(GetFrom(pair, base + "api/state").status, 401);
    EXPECT_EQ(GetFrom(pair, base + "api/state", "kovd_token=wrong").status, 401);
    const Answer first = GetFrom(pair, address);
    EXPECT_EQ(first.status, 200) << first.headers;
    const std::string cookie = CookieSet(first.headers);
    ASSERT_EQ(cookie.rfind("kovd_token=", 0), 0u) << first.headers;
    EXPECT_EQ(GetFrom(pair, base + "api/state", cookie).status, 200);
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
}

} // namespace
} // namespace kovdtest
