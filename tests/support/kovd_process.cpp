/*
 * Runs kovd as a child process, learns its ports from the lines it prints, and talks to it through
 * rigctl, its line protocol and the panel's HTTP. The constructor builds the command line, starts
 * the child, reads the address lines in a fixed order and, if asked, waits for the notices that it
 * serves the radio. A port of 0 means that stage was not reached or not wanted. The free functions
 * need only a port, not the object.
 */
#include "tests/support/kovd_process.h"

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/line_client.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous bounds that only keep a broken program from hanging the run.
constexpr auto kStartLimit = 60s;
constexpr auto kExitLimit = 30s;
constexpr auto kRigctlLimit = 90s;

bool Names(const std::vector<std::string> &args, const std::string &option) {
    for (const std::string &arg : args)
        if (arg == option) return true;
    return false;
}

// "127.0.0.1:4532", "http://127.0.0.1:8073/": the port; 0 without one.
int PortIn(const std::string &line) {
    const size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

// Whether args give kovd a panel.
bool ServesPanel(const std::vector<std::string> &args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--http") return args[i + 1] != "none";
    return false;
}

} // namespace

KovdProcess::KovdProcess(const std::vector<std::string> &args, Until until,
                         const KovdLaunch &launch) {
    std::vector<std::string> argv(args);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // real one is read from the output below.
    if (!Names(args, "--listen")) argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    // No test holds the panel's usual port.
    if (!Names(args, "--http")) argv.insert(argv.end(), {"--http", "none"});
    ChildStreams streams;
    streams.outputPipe = true;
    streams.errorPath = folder_.PathOf("kovd.log");
    std::string program = KOVD_PROGRAM;
    if (!launch.under.empty()) {
        // The wrapper's own arguments go before kovd's path: an under of {"wrap", "-x"} runs wrap
        // with -x, KOVD_PROGRAM and then the options.
        argv.insert(argv.begin(), program);
        argv.insert(argv.begin(), launch.under.begin() + 1, launch.under.end());
        program = launch.under.front();
    }
    std::vector<std::string> environment = launch.environment;
    environment.push_back(notify_.Environment());
    process_ = std::make_unique<ChildProcess>(program, argv, environment, streams);
    if (!process_->Started()) return;
    pid_ = process_->Pid();
    // "127.0.0.1:<port>", then the panel's "http://127.0.0.1:<port>/"
    port_ = PortIn(process_->NextLine(kStartLimit));
    // A further line is read only if args call for it: waiting for one that never comes would use
    // up kStartLimit, and one left unread would be taken for the next.
    if (port_ != 0 && ServesPanel(args)) {
        panelAddress_ = process_->NextLine(kStartLimit);
        // "http://host:port/?token=...": the port stands before the path.
        const size_t slash = panelAddress_.find('/', panelAddress_.find("//") + 2);
        panelPort_ = PortIn(panelAddress_.substr(0, slash));
    }
    if (port_ != 0 && Names(args, "--flrig")) flrigPort_ = PortIn(process_->NextLine(kStartLimit));
    // Zeroed ports tell the caller that kovd did not come to serve, though the child may still run
    // until this object goes.
    if (port_ != 0 && until == Until::Serving && !AwaitReady()) port_ = panelPort_ = flrigPort_ = 0;
}

// READY=1 and then STATUS=serving ..., or false when kovd ends (or the
// limit passes) first. kovd is ready at once; it serves the radio once its
// first download is believed.
bool KovdProcess::AwaitReady() {
    const auto deadline = Clock::now() + kStartLimit;
    bool ready = false;
    while (Clock::now() < deadline) {
        // Short waits, to notice an end without a message.
        const std::string notice = notify_.Next(100ms);
        if (notice == "READY=1") ready = true;
        // A serving status counts only after READY=1; one seen earlier is dropped, not remembered.
        if (ready && notice.rfind("STATUS=serving ", 0) == 0) return true;
        if (!process_->Running()) return false;
    }
    return false;
}

KovdProcess::~KovdProcess() = default; // the child is killed with its process

std::string KovdProcess::Log() const { return folder_.Read("kovd.log"); }

// An exit code, or -1 when a signal ended it or it had to be killed.
int KovdProcess::ExitStatus(std::optional<int> code) const {
    if (!code || process_->EndedBySignal()) return -1;
    return *code;
}

int KovdProcess::WaitForExit(std::chrono::seconds limit) {
    if (process_ == nullptr) return -1;
    return ExitStatus(process_->WaitForExit(limit));
}

int KovdProcess::Stop(int signal) {
    if (process_ == nullptr) return -1;
    return ExitStatus(process_->Stop(signal, kExitLimit));
}

bool KovdProcess::Running() { return process_ != nullptr && process_->Running(); }

RigctlResult RunRigctl(int port, const std::vector<std::string> &commands) {
    std::vector<std::string> args = {"-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), commands.begin(), commands.end());
    ChildStreams streams;
    streams.errorPath = "/dev/null";
    ChildProcess rigctl("rigctl", args, {}, streams);
    RigctlResult result;
    if (!rigctl.Started()) return result;
    const std::optional<int> code = rigctl.WaitForExit(kRigctlLimit);
    if (!code) return result; // killed with the process
    result.exitStatus = rigctl.EndedBySignal() ? -1 : *code;
    std::istringstream lines(rigctl.Out());
    // Output is kept even when rigctl ended with an error or by a signal.
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

namespace {

PanelAnswer AskPanel(int port, const std::string &method, const std::string &path,
                     const std::string &body) {
    // The request asks for Connection: close so that the server ends the connection after its
    // reply, which is what ReadToClose waits for. The status keeps its default when the reply does
    // not open with HTTP/1.1.
    LineClient client(port);
    PanelAnswer answer;
    if (!client.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body))
        return answer;
    const std::string text = client.ReadToClose();
    // "HTTP/1.1 200 OK"
    if (text.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(text.c_str() + 9);
    const size_t start = text.find("\r\n\r\n");
    if (start != std::string::npos) answer.body = text.substr(start + 4);
    return answer;
}

} // namespace

PanelAnswer PostToPanel(int port, const std::string &path, const std::string &body) {
    return AskPanel(port, "POST", path, body);
}

PanelAnswer GetFromPanel(int port, const std::string &path) {
    return AskPanel(port, "GET", path, "");
}

bool WaitUntilServing(int port, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        LineClient client(port);
        if (client.Connected()) {
            // A connection alone is not enough: the frequency query must bring a value, and a
            // reply starting with RPRT carries only a result code.
            const std::string reply = client.Ask("f");
            if (!reply.empty() && reply.rfind("RPRT", 0) != 0) return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace testsupport
