// What kovd costs a station while it waits: processor time over a spell in
// which a digital-mode program polls it once a second with `f`, `m` and
// `t`, beside Hamlib's rigctld driving the same radio (the FT-736R, on its
// own radiosim), both read from /proc/PID/stat. Hamlib's FT-990 backend
// asks for partial status replies that radiosim does not simulate, so on
// the FT-990 kovd's own figure is printed alone.
//
//     build/bin/idle_bench [SECONDS]     (60 by default)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/kovd_process.h"
#include "tests/support/line_client.h"
#include "tests/support/radiosim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Hamlib's model number of the FT-736R (`rigctl -l`).
constexpr int kHamlibFt736r = 1010;

// A port on loopback that nothing listens on now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *raw = static_cast<sockaddr *>(static_cast<void *>(&address));
    int port = 0;
    if (fd >= 0 && bind(fd, raw, length) == 0 && getsockname(fd, raw, &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// User and system time the process has used so far, in seconds, in clock
// ticks (/proc/PID/stat, all its threads).
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    if (text.empty()) return -1;
    // The fields after the command name, which may hold spaces, start after ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14) ticks += std::stol(field); // utime, stime
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The time its threads have run on a processor, to the nanosecond: the
// first field of each thread's /proc/PID/task/TID/schedstat. Threads that
// ended before are not counted; the servers' threads live as long as they.
double RunSeconds(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double total = 0;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns) total += static_cast<double>(ns) / 1e9;
    }
    return total;
}

std::unique_ptr<testsupport::RadioSimProcess> Radio(const std::string &name) {
    testsupport::RadioSimRun run;
    run.untilStopped = true;
    run.quiet = true;
    run.timeoutSeconds = 3600;
    return std::make_unique<testsupport::RadioSimProcess>(
        name, std::vector<std::string>{"--pace-step-ms", "0"}, run);
}

// One polled server: its process, its client, its processor time.
struct Polled {
    const char *name;
    pid_t pid = -1;
    std::unique_ptr<testsupport::LineClient> client;
    double cpuBefore = 0;
    double runBefore = 0;
    int polls = 0;
    bool failed = false;

    // The extended form, whose every reply ends with its RPRT line (rigctld
    // answers the FT-736R's `m` with RPRT -11, kovd with the mode).
    void Poll() {
        for (const char *command : {"+f", "+m", "+t"}) {
            client->Send(std::string(command) + "\n");
            const std::string reply = client->ReadUntil("RPRT ");
            failed = failed || reply.empty() || client->ReadLines(1).empty();
        }
        ++polls;
    }
};

} // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: idle_bench [SECONDS]\n");
        return 2;
    }
    auto kovdRadio736 = Radio("ft736r");
    auto rigctldRadio736 = Radio("ft736r");
    auto kovdRadio990 = Radio("ft990");
    for (auto *radio : {kovdRadio736.get(), rigctldRadio736.get(), kovdRadio990.get()})
        if (!radio->Started()) {
            std::fprintf(stderr, "idle_bench: radiosim did not start: %s\n",
                         radio->StartError().c_str());
            return 1;
        }
    testsupport::KovdProcess kovd736(
        {"--module", KOV_FT73_MODULE_PATH, "--device", kovdRadio736->Device()});
    testsupport::KovdProcess kovd990(
        {"--module", KOV_FT99_MODULE_PATH, "--device", kovdRadio990->Device()});
    const int rigctldPort = FreePort();
    testsupport::ChildStreams streams;
    streams.outputPath = "/dev/null";
    streams.errorPath = "/dev/null";
    testsupport::ChildProcess rigctld("rigctld",
                                      {"-m", std::to_string(kHamlibFt736r), "-r",
                                       rigctldRadio736->Device(), "-T", "127.0.0.1", "-t",
                                       std::to_string(rigctldPort)},
                                      {}, streams);
    if (!kovd736.Started() || !kovd990.Started() || !rigctld.Started()) {
        std::fprintf(stderr, "idle_bench: a server did not start:\n%s%s%s\n", kovd736.Log().c_str(),
                     kovd990.Log().c_str(), rigctld.StartError().c_str());
        return 1;
    }
    std::vector<Polled> servers(3);
    servers[0] = {"kovd, FT-736R", kovd736.Pid(),
                  std::make_unique<testsupport::LineClient>(kovd736.Port())};
    servers[1] = {"rigctld, FT-736R", rigctld.Pid(), nullptr};
    servers[2] = {"kovd, FT-990", kovd990.Pid(),
                  std::make_unique<testsupport::LineClient>(kovd990.Port())};
    // rigctld listens a moment after it starts.
    for (int tries = 0; tries < 100; ++tries) {
        servers[1].client = std::make_unique<testsupport::LineClient>(rigctldPort);
        if (servers[1].client->Connected()) break;
        std::this_thread::sleep_for(100ms);
    }
    if (!servers[1].client->Connected()) {
        std::fprintf(stderr, "idle_bench: rigctld does not listen on %d\n", rigctldPort);
        return 1;
    }
    // One poll each first: what a start costs is not the idle figure.
    for (Polled &server : servers) {
        server.Poll();
        server.polls = 0;
        server.cpuBefore = CpuSeconds(server.pid);
        server.runBefore = RunSeconds(server.pid);
    }
    const auto start = Clock::now();
    for (int second = 1; second <= seconds; ++second) {
        for (Polled &server : servers)
            server.Poll();
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    std::printf("Idle processor time, polled once a second with f, m, t for %d s\n", seconds);
    std::printf("%-20s %18s %18s %6s\n", "", "run ms a minute", "stat ms a minute", "polls");
    std::vector<double> perMinute;
    bool failed = false;
    for (Polled &server : servers) {
        const double ran = (RunSeconds(server.pid) - server.runBefore) * 1000.0 / minutes;
        const double used = (CpuSeconds(server.pid) - server.cpuBefore) * 1000.0 / minutes;
        perMinute.push_back(ran);
        failed = failed || server.failed;
        std::printf("%-20s %18.2f %18.1f %6d%s\n", server.name, ran, used, server.polls,
                    server.failed ? "  (a reply was missing)" : "");
    }
    std::printf("run: the threads' time on a processor (schedstat, to the ns); stat: utime + "
                "stime in clock ticks (%ld a second: good to %.1f ms a minute)\n",
                sysconf(_SC_CLK_TCK), 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / minutes);
    std::printf("kovd on the FT-736R uses %.2f times rigctld's processor time: %s\n",
                perMinute[1] > 0 ? perMinute[0] / perMinute[1] : 0.0,
                perMinute[0] <= perMinute[1] ? "at or below the peer's" : "ABOVE the peer's");
    rigctld.Stop(SIGTERM, 10s);
    kovd736.Stop(SIGTERM);
    kovd990.Stop(SIGTERM);
    if (failed) return 1;
    return perMinute[0] <= perMinute[1] ? 0 : 1;
}
