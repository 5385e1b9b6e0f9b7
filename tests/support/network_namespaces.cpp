/*
 * Runs the `ip` tool as a child process to build and remove two joined namespaces, and curl inside
 * one of them. The constructor takes its steps in order and stops at the first that fails, with
 * that step's message in problem_. The destructor undoes as much as made_ counted.
 */
#include "tests/support/network_namespaces.h"

#include <unistd.h>

#include <chrono>
#include <optional>

#include "tests/support/child_process.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// `ip args...`; "" when it exited 0, else what it said.
std::string Ip(const std::vector<std::string> &args) {
    ChildStreams streams;
    ChildProcess ip("ip", args, {}, streams);
    if (!ip.Started()) return "ip could not be started";
    const std::optional<int> code = ip.WaitForExit(30s);
    if (code && *code == 0) return {};
    // Callers take an empty string for success, so the prefix matters: a failure stays a failure
    // even when ip wrote nothing to its standard error.
    return "ip " + args.front() + " ...: " + ip.Err();
}

} // namespace

NamespacePair::NamespacePair()
    : server_("kovd-" + std::to_string(getpid()) + "-s"),
      client_("kovd-" + std::to_string(getpid()) + "-c") {
    if (geteuid() != 0) {
        problem_ = "not root";
        return;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"netns", "add", server_},
        {"netns", "add", client_},
        {"link", "add", "kovs", "netns", server_, "type", "veth", "peer", "name", "kovc", "netns",
         client_},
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
        // Counts namespaces, not steps: when adding the second one fails, made_ is 1 and the
        // destructor deletes the server's alone. Deleting a namespace takes its veth end along, so
        // links need no count.
        made_ += step[0] == "netns" ? 1 : 0;
    }
}

NamespacePair::~NamespacePair() {
    if (made_ > 1) (void)Ip({"netns", "del", client_});
    if (made_ > 0) (void)Ip({"netns", "del", server_});
}

CurlAnswer GetInNamespace(const std::string &name, const std::string &url,
                          const std::vector<std::string> &headers) {
    std::vector<std::string> args = {"netns",     "exec", name, "curl",       "-s", "-o",
                                     "/dev/null", "-D",   "-",  "--max-time", "30"};
    for (const std::string &header : headers)
        args.insert(args.end(), {"-H", header});
    args.push_back(url);
    ChildStreams streams;
    ChildProcess curl("ip", args, {}, streams);
    CurlAnswer answer;
    if (!curl.Started() || !curl.WaitForExit(60s)) return answer;
    answer.headers = curl.Out();
    // The prefix is nine characters long, so for "HTTP/1.1 200 OK" stoi starts at "200" and stops
    // at the space.
    if (answer.headers.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = std::stoi(answer.headers.substr(9));
    return answer;
}

} // namespace testsupport
