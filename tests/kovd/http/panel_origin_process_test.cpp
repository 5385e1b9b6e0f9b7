// The panel's Origin check beyond loopback, end to end: kovd on every
// interface in a network namespace of the test's own, whose interfaces are
// loopback and one veth end (tests/support/network_namespaces.h). A page is
// let in only from an address kovd serves on or a name it was given; a page
// from any other address is refused, from the other machine and from
// kovd's own (a loopback peer needs no token, so only the Origin keeps a
// foreign page off the radio).
#include <csignal>

#include "tests/kovd/kovd_test.h"
#include "tests/support/network_namespaces.h"

namespace kovdtest {
namespace {

using testsupport::kClientAddress;
using testsupport::kServerAddress;
using testsupport::NamespacePair;

struct OriginCase {
    const char *name;
    bool fromServer;    // curl in kovd's namespace (to 127.0.0.1), else the other machine's
    std::string origin; // "" for none; PORT stands for the panel's port
    std::string host;   // the Host header; "" for the URL's
    int status;
};

class PanelOriginTest : public KovdTest {};

TEST_F(PanelOriginTest, OnEveryInterfaceOnlyThePagesKovdServesAreLetIn) {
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
                                 "0.0.0.0:0", "--http-origin-host", "Shack.Example"},
        KovdProcess::Until::Listening, launch);
    ASSERT_TRUE(Kovd().Started()) << Kovd().Log();
    const std::string port = std::to_string(Kovd().PanelPort());
    const std::string address = Kovd().PanelAddress();
    const size_t token = address.find("?token=");
    ASSERT_NE(token, std::string::npos) << address;
    const std::string query = address.substr(token);

    auto at = [&](const std::string &host) { return "http://" + host + ":" + port; };
    const OriginCase cases[] = {
        {"NoOriginFromAScript", false, "", "", 200},
        {"TheServersAddress", false, at(kServerAddress), "", 200},
        {"AGivenName", false, at("shack.example"), "shack.example:" + port, 200},
        {"AForeignAddress", false, at("203.0.113.9"), "", 403},
        {"TheOtherMachinesAddress", false, at(kClientAddress), "", 403},
        {"TheServersAddressOnAnotherPort", false, "http://" + std::string(kServerAddress) + ":1",
         "", 403},
        {"AForeignName", false, at("attacker.example"), "", 403},
        {"LoopbackFromLoopback", true, at("127.0.0.1"), "", 200},
        {"TheServersAddressFromLoopback", true, at(kServerAddress), "", 200},
        {"AForeignAddressFromLoopback", true, at("203.0.113.9"), "", 403},
        {"TheOtherMachinesAddressFromLoopback", true, at(kClientAddress), "", 403},
    };
    for (const OriginCase &c : cases) {
        std::vector<std::string> headers;
        if (!c.origin.empty()) headers.push_back("Origin: " + c.origin);
        if (!c.host.empty()) headers.push_back("Host: " + c.host);
        const std::string url = c.fromServer ? at("127.0.0.1") + "/api/state"
                                             : at(kServerAddress) + "/api/state" + query;
        const testsupport::CurlAnswer answer =
            testsupport::GetInNamespace(c.fromServer ? pair.Server() : pair.Client(), url, headers);
        EXPECT_EQ(answer.status, c.status) << c.name << ":\n" << answer.headers;
    }
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
}

} // namespace
} // namespace kovdtest
