/*
 * Runs kovd, radiosim and rigctl as child processes and talks to kovd over loopback TCP. The two
 * process classes spawn in their constructors and take the port or device from the child's first
 * output line; their destructors end and reap the child, then delete its private directory. Waits
 * for output, replies and exits are short polls against a steady-clock deadline, so a silent
 * program ends in a failure value or partial text. RawClient keeps bytes received beyond one reply
 * for the next read, which makes the order of reads on a client matter.
 */
#include "tests/kovd/kovd_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char **environ;

namespace kovdtest {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous bounds that only keep a broken program from hanging the run.
constexpr auto kStartLimit = 60s;
constexpr auto kExitLimit = 30s;
// Bounds only the reading of rigctl's output; waiting for its exit has kExitLimit on top, so one
// run may take about 90 seconds.
constexpr auto kRigctlLimit = 60s;

std::string MakePrivateDirectory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kovd-test-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, which is why the pattern is a
    // writable string. An empty result means failure, and the destructors then remove nothing.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

bool WaitPid(pid_t pid, Clock::duration limit, int *status) {
    const auto end = Clock::now() + limit;
    for (;;) {
        // With WNOHANG, 0 means the child still runs, so the loop goes on. Success also reaps the
        // child: its pid may be reused from then on and must not be signalled again.
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Spawns argv with standard output on a pipe (returned in *out) and
// standard error to errPath (or /dev/null).
pid_t Spawn(std::vector<std::string> args, int *out, const std::string &errPath) {
    int output[2];
    // Close-on-exec keeps both pipe ends out of every child; only the dup2 copy on standard output
    // survives the exec. A write end leaked into another child would hold back the end of file.
    if (pipe2(output, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     errPath.empty() ? "/dev/null" : errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char *> argv;
    // The pointers refer to this function's own copy of the arguments, which must stay unchanged
    // until the spawn returns.
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or reading would never see end of file after the child
    // exits.
    close(output[1]);
    if (failed != 0) {
        close(output[0]);
        return -1;
    }
    *out = output[0];
    return pid;
}

// Reads lines from fd until it closes or the limit passes.
std::string ReadAll(int fd, Clock::duration limit) {
    std::string text;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        // Covers a quiet 100 ms as well as an interrupted poll; both go back to the deadline
        // check.
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

} // namespace

KovdProcess::KovdProcess(const std::vector<std::string> &args) {
    directory_ = MakePrivateDirectory();
    logPath_ = directory_ + "/kovd.log";
    std::vector<std::string> argv = {KOVD_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    bool listen = false;
    bool http = false;
    for (const std::string &arg : args) {
        listen = listen || arg == "--listen";
        http = http || arg == "--http";
    }
    // Port 0 makes the system choose, so tests can run side by side; the real port is read from
    // the printed address below.
    if (!listen) argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    // No test holds the panel's usual port.
    if (!http) argv.insert(argv.end(), {"--http", "none"});
    int out = -1;
    pid_ = Spawn(argv, &out, logPath_);
    if (pid_ < 0) return;
    std::string line;
    const auto end = Clock::now() + kStartLimit;
    while (Clock::now() < end) {
        pollfd ready{out, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (read(out, &c, 1) != 1) break;
        if (c == '\n') break;
        line += c;
    }
    close(out);
    const size_t colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
}

KovdProcess::~KovdProcess() {
    // pid_ is positive only while the child is unreaped, since WaitForExit and Running set it to
    // -1, so this cannot hit a reused pid.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::string KovdProcess::Log() const {
    std::ifstream in(logPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int KovdProcess::WaitForExit(std::chrono::seconds limit) {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    // On a time-out pid_ is kept, so a caller may wait again and the destructor still kills the
    // child. A death by signal also gives -1; Running() tells the two apart.
    if (!WaitPid(pid_, limit, &status)) return -1;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
}

int KovdProcess::Stop(int signal) {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, signal);
    return WaitForExit(std::chrono::duration_cast<std::chrono::seconds>(kExitLimit));
}

bool KovdProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // This check reaps an ended child, so the status is stored here for a later WaitForExit or
    // Stop to return.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

LingeringRadio::LingeringRadio(const std::string &radio, const std::vector<std::string> &options,
                               const std::string &seed) {
    directory_ = MakePrivateDirectory();
    std::vector<std::string> argv = {RADIOSIM_PROGRAM,          "--radio",   radio, "--trace",
                                     directory_ + "/trace.txt", "--timeout", "120"};
    if (!seed.empty()) {
        // The temporary stream closes at the end of the statement, so the seed is fully written
        // before radiosim starts.
        std::ofstream(directory_ + "/seed.txt") << seed;
        argv.insert(argv.end(), {"--seed", directory_ + "/seed.txt"});
    }
    argv.insert(argv.end(), options.begin(), options.end());
    int out = -1;
    pid_ = Spawn(argv, &out, "");
    if (pid_ < 0) return;
    std::string line;
    const auto end = Clock::now() + kStartLimit;
    while (Clock::now() < end) {
        pollfd ready{out, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (read(out, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(out);
    device_ = line;
}

LingeringRadio::~LingeringRadio() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // SIGTERM lets radiosim end by itself; after 30 seconds it is killed, and the second wait
        // reaps it.
        if (!WaitPid(pid_, kExitLimit, &status)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::string LingeringRadio::Trace() const {
    std::ifstream in(directory_ + "/trace.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RigctlResult RunRigctl(int port, const std::vector<std::string> &commands) {
    std::vector<std::string> argv = {"rigctl", "-m", "2", "-r",
                                     "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), commands.begin(), commands.end());
    RigctlResult result;
    int out = -1;
    const pid_t pid = Spawn(argv, &out, "");
    if (pid < 0) return result;
    // Output is drained before the wait, because a child blocked on a full pipe would never exit.
    const std::string text = ReadAll(out, kRigctlLimit);
    close(out);
    int status = 0;
    if (!WaitPid(pid, kExitLimit, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    // A last line without a newline still counts, and empty output gives no lines.
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

RawClient::RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) close(fd_);
}

bool RawClient::Send(const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t count = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

std::string RawClient::ReadLines(int lines, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    auto complete = [&] {
        int seen = 0;
        for (char c : pending_)
            seen += c == '\n' ? 1 : 0;
        return seen >= lines;
    };
    while (!complete() && Clock::now() < end) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[8192];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<size_t>(count));
    }
    // Hand back exactly the lines asked for; keep the rest.
    size_t at = 0;
    // With "a\nb\nc" pending and two lines asked for, at moves to 2 and then 4: "a\nb\n" is
    // returned and "c" kept. Asking for three returns all of it, unfinished line included.
    for (int i = 0; i < lines; ++i) {
        const size_t newline = pending_.find('\n', at);
        if (newline == std::string::npos) {
            at = pending_.size();
            break;
        }
        at = newline + 1;
    }
    std::string text = pending_.substr(0, at);
    pending_.erase(0, at);
    return text;
}

std::string RawClient::ReadUntil(const std::string &end, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    size_t found = pending_.find(end);
    while (found == std::string::npos && Clock::now() < deadline) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[8192];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<size_t>(count));
        // The whole buffer is searched again, since the terminator may arrive split over two
        // receives.
        found = pending_.find(end);
    }
    // Without the terminator everything received is handed over and the buffer left empty, so a
    // later read starts afresh.
    if (found == std::string::npos) return std::exchange(pending_, {});
    std::string before = pending_.substr(0, found);
    pending_.erase(0, found + end.size());
    return before;
}

std::string RawClient::Ask(const std::string &line, int lines) {
    if (!Send(line + "\n")) return "<send failed>";
    return ReadLines(lines);
}

bool RawClient::WaitClosed(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        // A reset counts as closed too, as TCP may send one when the server closes with unread
        // input. Data arriving before the close is dropped, not kept in pending_.
        if (count == 0 || (count < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

bool WaitUntilServing(int port, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        RawClient client(port);
        if (client.Connected()) {
            const std::string reply = client.Ask("f");
            // Error replies begin with RPRT, and an empty one means that no reply came; both lead
            // to another try on a new connection. A reply such as 14076000 ends the wait.
            if (!reply.empty() && reply.rfind("RPRT", 0) != 0) return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace kovdtest
