#include "tests/support/radiosim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char **environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous bounds that only keep a broken program from hanging the run.
constexpr auto kStartLimit = 20s;
constexpr auto kExitLimit = 20s;
constexpr const char *kSafetyTimeoutSeconds = "60";

std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string MakePrivateDirectory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kov-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// The exit status of pid once it has ended, waiting at most `limit`.
bool WaitForExit(pid_t pid, Clock::duration limit, int *status) {
    const auto end = Clock::now() + limit;
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

} // namespace

std::ostream &operator<<(std::ostream &out, const RadioChannel &channel) {
    return out << "{frequency " << channel.frequency << ", mode " << channel.mode << ", filter "
               << channel.filter << ", clarifier " << channel.clarifier << ", switch-a "
               << channel.switchA << ", switch-b " << channel.switchB << "}";
}

RadioState::RadioState(const std::string &text) : text_(text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        std::vector<std::pair<std::string, std::string>> fields;
        for (size_t i = 0; i + 1 < words.size(); i += 2)
            fields.emplace_back(words[i], words[i + 1]);
        statements_.push_back(std::move(fields));
    }
}

std::map<std::string, std::string> RadioState::Statement(const std::string &key,
                                                         const std::string &value) const {
    for (const auto &fields : statements_) {
        if (fields.empty() || fields.front().first != key) continue;
        if (!value.empty() && fields.front().second != value) continue;
        return {fields.begin(), fields.end()};
    }
    return {};
}

int64_t RadioState::Number(const std::string &key, const std::string &value,
                           const std::string &field) const {
    const auto fields = Statement(key, value);
    const auto found = fields.find(field);
    if (found == fields.end()) {
        ADD_FAILURE() << "the radio's state has no '" << field << "' in '" << key << " " << value
                      << "':\n"
                      << text_;
        return INT64_MIN;
    }
    return std::stoll(found->second);
}

RadioChannel RadioState::Channel(const std::string &key, const std::string &value) const {
    return {Number(key, value, "frequency"), Number(key, value, "mode"),
            Number(key, value, "filter"),    Number(key, value, "clarifier"),
            Number(key, value, "switch-a"),  Number(key, value, "switch-b")};
}

RadioChannel RadioState::Vfo(char which) const { return Channel("vfo", std::string(1, which)); }

RadioChannel RadioState::Memory(int channel) const {
    return Channel("memory", std::to_string(channel));
}

RadioSimProcess::RadioSimProcess(const std::string &radio,
                                 const std::vector<std::string> &lineOptions,
                                 const std::string &seedText) {
    directory_ = MakePrivateDirectory();
    if (directory_.empty()) {
        startError_ =
            std::string("cannot create a directory for the files: ") + std::strerror(errno);
        return;
    }
    tracePath_ = directory_ + "/trace.txt";
    statePath_ = directory_ + "/state.txt";

    std::vector<std::string> args = {RADIOSIM_PROGRAM, "--radio",   radio,
                                     "--trace",        tracePath_,  "--state-out",
                                     statePath_,       "--timeout", kSafetyTimeoutSeconds};
    // One session unless the test wants the radio to outlive a reopen.
    if (std::find(lineOptions.begin(), lineOptions.end(), "--exit-after-close") ==
        lineOptions.end())
        args.insert(args.end(), {"--exit-after-close", "1"});
    if (!seedText.empty()) {
        const std::string seedPath = directory_ + "/seed.txt";
        std::ofstream(seedPath) << seedText;
        args.insert(args.end(), {"--seed", seedPath});
    }
    args.insert(args.end(), lineOptions.begin(), lineOptions.end());

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int failed =
        posix_spawn(&pid_, RADIOSIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (failed != 0) {
        pid_ = -1;
        close(output[0]);
        startError_ = std::string("cannot start " RADIOSIM_PROGRAM ": ") + std::strerror(failed);
        return;
    }

    // The first line on its standard output is the device to open.
    std::string line;
    const auto end = Clock::now() + kStartLimit;
    bool complete = false;
    while (!complete && Clock::now() < end) {
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (read(output[0], &c, 1) != 1) break;
        if (c == '\n')
            complete = true;
        else
            line += c;
    }
    close(output[0]);
    if (complete && !line.empty())
        device_ = line;
    else
        startError_ = "radiosim printed no device line (see its messages above)";
}

RadioSimProcess::~RadioSimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void RadioSimProcess::AssignPort(int port) const {
    setenv(("KOV_COM" + std::to_string(port)).c_str(), device_.c_str(), 1);
}

int RadioSimProcess::Finish() {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    if (!WaitForExit(pid_, kExitLimit, &status)) {
        kill(pid_, SIGTERM);
        if (!WaitForExit(pid_, kExitLimit, &status)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        ADD_FAILURE() << "radiosim did not end by itself: no closing frame reached it";
    }
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
}

std::string RadioSimProcess::TraceText() const { return ReadWholeFile(tracePath_); }

namespace {

// "<- 00 95 41 01 0A" or "-> S-meter request, 5 bytes sent" from a trace
// line, empty for a line that is not traffic.
std::string TrafficOf(const std::string &line) {
    // "[    12 ms] FT-990 <- 00 95 41 01 0A  set frequency 14.195000 MHz"
    if (const size_t at = line.find(" <- "); at != std::string::npos)
        return line.substr(at + 1, 2 + 1 + 14);
    if (const size_t from = line.find(" -> "); from != std::string::npos)
        return line.substr(from + 1);
    return {};
}

} // namespace

std::vector<std::string> RadioSimProcess::Traffic() const {
    std::vector<std::string> traffic;
    std::istringstream lines(TraceText());
    for (std::string line; std::getline(lines, line);)
        if (std::string event = TrafficOf(line); !event.empty())
            traffic.push_back(std::move(event));
    return traffic;
}

std::vector<TimedEvent> RadioSimProcess::TimedTraffic() const {
    std::vector<TimedEvent> traffic;
    std::optional<Clock::time_point> zero;
    std::istringstream lines(TraceText());
    for (std::string line; std::getline(lines, line);) {
        // "... ready on /dev/pts/3 (time 0 is 1234.000056789 s on the monotonic clock)"
        if (const size_t at = line.find("(time 0 is "); at != std::string::npos) {
            long long seconds = 0;
            long long nanoseconds = 0;
            if (std::sscanf(line.c_str() + at, "(time 0 is %lld.%lld s", &seconds, &nanoseconds) ==
                2)
                zero = Clock::time_point(std::chrono::seconds(seconds) +
                                         std::chrono::nanoseconds(nanoseconds));
            continue;
        }
        std::string event = TrafficOf(line);
        long long milliseconds = 0;
        if (event.empty() || !zero || std::sscanf(line.c_str(), "[%lld ms]", &milliseconds) != 1)
            continue;
        traffic.push_back({*zero + std::chrono::milliseconds(milliseconds), std::move(event)});
    }
    return traffic;
}

std::chrono::milliseconds RadioSimProcess::LongestHoldUp() const {
    std::chrono::milliseconds longest{0};
    std::istringstream lines(TraceText());
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("output held up ");
        long long milliseconds = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "output held up %lld ms", &milliseconds) == 1)
            longest = std::max(longest, std::chrono::milliseconds(milliseconds));
    }
    return longest;
}

RadioState RadioSimProcess::State() const { return RadioState(ReadWholeFile(statePath_)); }

} // namespace testsupport
