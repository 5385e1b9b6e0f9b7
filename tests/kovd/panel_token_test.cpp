// The panel's token from another machine, end to end: kovd in a network
// namespace of the test's own, the client in a second one joined to it by a
// veth pair, each with an address from 198.18.0.0/15 (set aside for tests).
// No traffic reaches the machine's own interfaces or another host.
#include <unistd.h>

#include <cctype>
#include <csignal>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ChildStreams;

constexpr const char *kServerAddress = "198.18.0.1";
constexpr const char *kClientAddress = "198.18.0.2";

// `ip args...`; "" when it exited 0, else what it said.
std::string Ip(const std::vector<std::string> &args) {
    ChildStreams streams;
    ChildProcess ip("ip", args, {}, streams);
    if (!ip.Started()) return "ip could not be started";
    const std::optional<int> code = ip.WaitForExit(30s);
    if (code && *code == 0) return {};
    return "ip " + args.front() + " ...: " + ip.Err();
}

// Two namespaces, a veth pair between them, loopback up in both; both gone
// (with the pair) when it ends.
class NamespacePair {
public:
    NamespacePair()
        : server_("kovd-" + std::to_string(getpid()) + "-s"),
          client_("kovd-" + std::to_string(getpid()) + "-c") {
        if (geteuid() != 0) {
            problem_ = "not root";
            return;
        }
        const std::vector<std::vector<std::string>> steps = {
            {"netns", "add", server_},
            {"netns", "add", client_},
            {"link", "add", "kovs", "netns", server_, "type", "veth", "peer", "name", "kovc",
             "netns", client_},
            {"-n", server_, "addr", "add", std::string(kServerAddress) + "/30", "dev", "kovs"},
            {"-n", client_, "addr", "add", std::string(kClientAddress) + "/30", "dev", "kovc"},
            {"-n", server_, "link", "set", "lo", "up"},
            {"-n", client_, "link", "set", "lo", "up"},
            {"-n", server_, "link", "set", "kovs", "up"},
            {"-n", client_, "link", "set", "kovc", "up"},
        };
        for (const auto &step : steps) {
            problem_ = Ip(step);
            if (!problem_.empty()) return;
            made_ += step[0] == "netns" ? 1 : 0;
        }
    }
    ~NamespacePair() {
        if (made_ > 1) (void)Ip({"netns", "del", client_});
        if (made_ > 0) (void)Ip({"netns", "del", server_});
    }
    NamespacePair(const NamespacePair &) = delete;
    NamespacePair &operator=(const NamespacePair &) = delete;

    // Why the pair could not be made; "" when it was.
    const std::string &Problem() const { return problem_; }
    const std::string &Server() const { return server_; }
    const std::string &Client() const { return client_; }

private:
    std::string server_;
    std::string client_;
    std::string problem_;
    int made_ = 0;
};

struct Answer {
    int status = 0;
    std::string headers;
};

// One GET with curl from the client's namespace; its status and headers.
Answer GetFrom(const NamespacePair &pair, const std::string &url, const std::string &cookie = "") {
    std::vector<std::string> args = {"netns",     "exec", pair.Client(), "curl",       "-s", "-o",
                                     "/dev/null", "-D",   "-",           "--max-time", "30"};
    if (!cookie.empty()) args.insert(args.end(), {"-H", "Cookie: " + cookie});
    args.push_back(url);
    ChildStreams streams;
    ChildProcess curl("ip", args, {}, streams);
    Answer answer;
    if (!curl.Started() || !curl.WaitForExit(60s)) return answer;
    answer.headers = curl.Out();
    if (answer.headers.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = std::stoi(answer.headers.substr(9));
    return answer;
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
