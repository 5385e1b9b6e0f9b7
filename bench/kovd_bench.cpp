// Round trips through kovd from a client on loopback: `f`, answered from
// the driver's cache, and `F`, one frame to the radio. kovd serves a
// radiosim FT-990; the figures are printed beside the frame's wire time at
// the radio's 4800 bit/s. On the pseudo-terminal a write returns once its
// bytes are queued, as on a serial port, so `F`'s round trip is what kovd
// and the driver add to the wire time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQueries = 5000;
constexpr int kSets = 1000;
constexpr int kWarmUp = 200;
constexpr double kFrameWireMs = 5 * 11.0 / 4800.0 * 1000.0; // 5 bytes, 11 bits each
constexpr double kCachedLimitMs = 1.0;
constexpr double kAddedLimitMs = 1.0;

// Starts argv with standard output on a pipe; returns the first line.
pid_t Start(std::vector<std::string> words, std::string *firstLine) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        *firstLine += c;
    close(out[0]);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

class Client {
public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    // Sends the line and waits for one line of reply; returns it.
    std::string Ask(const std::string &line) {
        const std::string text = line + "\n";
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return {};
        std::string reply;
        char buffer[256];
        while (reply.find('\n') == std::string::npos) {
            const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) return {};
            reply.append(buffer, static_cast<size_t>(count));
        }
        return reply;
    }

private:
    int fd_ = -1;
};

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Figures Percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
    };
    return {at(0.50), at(0.99), ms.back()};
}

} // namespace

int main() {
    std::string device;
    const pid_t radio = Start(
        {RADIOSIM_PATH, "--radio", "ft990", "--quiet", "--pace-step-ms", "0", "--timeout", "600"},
        &device);
    if (radio < 0 || device.empty()) {
        std::fprintf(stderr, "kovd_bench: radiosim did not start\n");
        return 1;
    }
    std::string address;
    const pid_t kovd = Start({KOVD_PATH, "--module", KOV_FT99_MODULE_PATH, "--device", device,
                              "--listen", "127.0.0.1:0"},
                             &address);
    const int port = std::atoi(address.c_str() + address.rfind(':') + 1);
    Client client(port);
    if (kovd < 0 || port == 0 || !client.Ok()) {
        std::fprintf(stderr, "kovd_bench: kovd did not start\n");
        Stop(kovd);
        Stop(radio);
        return 1;
    }

    auto time = [&](const std::string &line, const char *expect) {
        const auto start = Clock::now();
        const std::string reply = client.Ask(line);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (expect != nullptr && reply != expect) return -1.0;
        return ms;
    };
    std::vector<double> queries;
    std::vector<double> sets;
    bool failed = false;
    for (int i = 0; i < kWarmUp; ++i)
        time("f", nullptr);
    for (int i = 0; i < kQueries && !failed; ++i) {
        const double ms = time("f", nullptr);
        failed = ms < 0;
        queries.push_back(ms);
    }
    for (int i = 0; i < kSets && !failed; ++i) {
        const std::string line = "F " + std::to_string(14000000 + (i % 100) * 1000);
        const double ms = time(line, "RPRT 0\n");
        failed = ms < 0;
        sets.push_back(ms);
    }
    Stop(kovd);
    Stop(radio);
    if (failed) {
        std::fprintf(stderr, "kovd_bench: a reply was not what it should be\n");
        return 1;
    }

    const Figures f = Percentiles(queries);
    const Figures set = Percentiles(sets);
    std::printf("Round trips through kovd on loopback (kov_ft99, radiosim)\n");
    std::printf("%-28s %8s %8s %8s %10s\n", "", "p50", "p99", "max", "samples");
    std::printf("%-28s %7.3f ms %5.3f ms %5.3f ms %8d\n", "f (cached)", f.p50, f.p99, f.max,
                kQueries);
    std::printf("%-28s %7.3f ms %5.3f ms %5.3f ms %8d\n", "F (one frame)", set.p50, set.p99,
                set.max, kSets);
    std::printf("%-28s %7.3f ms\n", "frame's wire time", kFrameWireMs);
    std::printf("F on a real line: %.3f ms wire + %.3f ms (p99) through kovd\n", kFrameWireMs,
                set.p99);
    const bool ok = f.p99 < kCachedLimitMs && set.p99 < kAddedLimitMs;
    std::printf("%s: cached p99 under %.0f ms, F adds under %.0f ms at p99\n",
                ok ? "within the goals" : "OUTSIDE the goals", kCachedLimitMs, kAddedLimitMs);
    return ok ? 0 : 1;
}
