/*
 * Starts radiosim as a child with its trace and state files in a private folder, and turns those
 * files into values a test can compare. The constructor builds the arguments, starts the child and
 * takes its first output line as the device; Finish() or Stop() ends it, and the files are then
 * complete. Traffic(), TimedTraffic() and TraceFollower share the helpers that pick traffic out of
 * a trace line and put it on the steady clock. RadioSimProcess reads the whole file anew at each
 * call, while TraceFollower keeps its place and can read beside the running child.
 */
#include "tests/support/radiosim_process.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous bounds that only keep a broken program from hanging the run.
constexpr auto kStartLimit = 20s;
constexpr auto kExitLimit = 20s;

std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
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
        // Words pair up from the left: "vfo a mode 2" gives (vfo, a) and (mode, 2). A last word
        // without a partner is dropped, and a line of a single word leaves an empty statement,
        // which Statement() passes over.
        for (size_t i = 0; i + 1 < words.size(); i += 2)
            fields.emplace_back(words[i], words[i + 1]);
        statements_.push_back(std::move(fields));
    }
}

std::map<std::string, std::string> RadioState::Statement(const std::string &key,
                                                         const std::string &value) const {
    for (const auto &fields : statements_) {
        if (fields.empty() || fields.front().first != key) continue;
        // An empty value matches whatever the first pair holds, so the first statement with that
        // key wins.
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
        // ADD_FAILURE marks the test failed but lets it run on, so the caller still needs a
        // number; this one is unlikely to equal an expected value.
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
                                 const std::string &seedText)
    : RadioSimProcess(radio, lineOptions, RadioSimRun{seedText}) {}

RadioSimProcess::RadioSimProcess(const std::string &radio,
                                 const std::vector<std::string> &lineOptions,
                                 const RadioSimRun &run) {
    // Checked first because Arguments() names files in this folder and writes the seed there. Each
    // early return leaves device_ empty, which is what makes Started() false.
    if (!folder_.Made()) {
        startError_ = "cannot create a folder for the simulator's files";
        return;
    }
    ChildStreams streams;
    streams.outputPipe = true;
    streams.inheritError = true; // its complaints show in the test's output
    process_ = std::make_unique<ChildProcess>(RADIOSIM_PROGRAM, Arguments(radio, lineOptions, run),
                                              std::vector<std::string>{}, streams);
    if (!process_->Started()) {
        startError_ = process_->StartError();
        return;
    }
    // The first line on its standard output is the device to open.
    device_ = process_->FirstLine(kStartLimit);
    // process_ stays set here, so a simulator that runs on without a device line is still stopped
    // by the destructor.
    if (device_.empty()) startError_ = "radiosim printed no device line (see its messages above)";
}

std::vector<std::string> RadioSimProcess::Arguments(const std::string &radio,
                                                    const std::vector<std::string> &lineOptions,
                                                    const RadioSimRun &run) const {
    std::vector<std::string> args = {"--radio", radio, "--timeout",
                                     std::to_string(run.timeoutSeconds)};
    if (run.quiet)
        args.push_back("--quiet");
    else
        args.insert(args.end(), {"--trace", folder_.PathOf("trace.txt"), "--state-out",
                                 folder_.PathOf("state.txt")});
    // One session unless the test wants the radio to outlive a reopen.
    if (!run.untilStopped && std::find(lineOptions.begin(), lineOptions.end(),
                                       "--exit-after-close") == lineOptions.end())
        args.insert(args.end(), {"--exit-after-close", "1"});
    // Building the arguments has a side effect: the seed file is written here, before the child
    // starts and looks for it.
    if (!run.seed.empty()) args.insert(args.end(), {"--seed", folder_.Write("seed.txt", run.seed)});
    args.insert(args.end(), lineOptions.begin(), lineOptions.end());
    return args;
}

RadioSimProcess::~RadioSimProcess() {
    // After Finish() or Stop() the child is normally gone and nothing is sent. A test that
    // returned early gets its simulator stopped here.
    if (process_ != nullptr && process_->Running()) process_->Stop(SIGTERM, kExitLimit);
}

void RadioSimProcess::AssignPort(int port) const {
    setenv(("KOV_COM" + std::to_string(port)).c_str(), device_.c_str(), 1);
}

int RadioSimProcess::Finish() {
    // process_ is null only when the folder could not be made and no child was created.
    if (process_ == nullptr) return -1;
    std::optional<int> code = process_->WaitForExit(kExitLimit);
    if (!code) {
        // Stop() gets a limit of its own, so Finish() can take up to twice kExitLimit. The test
        // fails here even if the simulator then exits with 0.
        code = process_->Stop(SIGTERM, kExitLimit);
        ADD_FAILURE() << "radiosim did not end by itself: no closing frame reached it";
    }
    return ExitStatus(code);
}

int RadioSimProcess::Stop() {
    if (process_ == nullptr) return -1;
    return ExitStatus(process_->Stop(SIGTERM, kExitLimit));
}

// An exit code, or -1 when a signal ended it or it had to be killed.
int RadioSimProcess::ExitStatus(std::optional<int> code) const {
    if (!code || process_->EndedBySignal()) return -1;
    return *code;
}

std::string RadioSimProcess::TraceText() const { return folder_.Read("trace.txt"); }

std::string RadioSimProcess::TracePath() const { return folder_.PathOf("trace.txt"); }

namespace {

// "<- 00 95 41 01 0A" or "-> S-meter request, 5 bytes sent" from a trace
// line, empty for a line that is not traffic.
std::string TrafficOf(const std::string &line) {
    // "[    12 ms] FT-990 <- 00 95 41 01 0A  set frequency 14.195000 MHz"
    if (const size_t at = line.find(" <- "); at != std::string::npos)
        return line.substr(at + 1, 2 + 1 + 14);
    // A received line was cut above to the arrow, a space and 14 characters, which is five hex
    // pairs with four spaces between them; that drops the decoded text after the bytes. A sent
    // line has no such tail and is kept to its end.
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

namespace {

// Time zero on the monotonic clock, from the line that gives it:
// "... ready on /dev/pts/3 (time 0 is 1234.000056789 s on the monotonic clock)".
std::optional<Clock::time_point> ZeroOf(const std::string &line) {
    const size_t at = line.find("(time 0 is ");
    long long seconds = 0;
    long long nanoseconds = 0;
    // The digits after the point are read as a whole number of nanoseconds, which holds only while
    // the trace prints nine of them: "1234.000056789" gives 1234 s and 56789 ns.
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "(time 0 is %lld.%lld s", &seconds, &nanoseconds) != 2)
        return std::nullopt;
    return Clock::time_point(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds));
}

// A traffic line with its time, once time zero is known.
std::optional<TimedEvent> TimedEventOf(const std::string &line,
                                       const std::optional<Clock::time_point> &zero) {
    std::string event = TrafficOf(line);
    // "[    12 ms]", or "[    12.345 ms]" with --trace-microseconds.
    long long milliseconds = 0;
    char fraction[4] = {};
    // "[    12 ms]" fills one field, since the scan stops where it wants a point; "[    12.345
    // ms]" fills two, 12 and "345". Both are accepted, and the first counts as 0 us past the
    // millisecond.
    const int fields = std::sscanf(line.c_str(), "[%lld.%3[0-9] ms]", &milliseconds, fraction);
    if (event.empty() || !zero || fields < 1) return std::nullopt;
    const long long microseconds =
        fields == 2 && std::strlen(fraction) == 3 ? std::atoll(fraction) : 0;
    return TimedEvent{*zero + std::chrono::milliseconds(milliseconds) +
                          std::chrono::microseconds(microseconds),
                      std::move(event)};
}

} // namespace

std::vector<TimedEvent> RadioSimProcess::TimedTraffic() const {
    std::vector<TimedEvent> traffic;
    std::optional<Clock::time_point> zero;
    std::istringstream lines(TraceText());
    for (std::string line; std::getline(lines, line);) {
        // Traffic ahead of the first time zero is left out, so this list can be shorter than
        // Traffic(). A later time zero applies to the lines after it.
        if (const auto found = ZeroOf(line)) {
            zero = found;
            continue;
        }
        if (auto event = TimedEventOf(line, zero)) traffic.push_back(std::move(*event));
    }
    return traffic;
}

TraceFollower::~TraceFollower() {
    if (fd_ >= 0) close(fd_);
}

bool TraceFollower::NextLine(std::string &line) {
    for (;;) {
        // Whole lines already read are handed out before the file is touched again. A line still
        // being written stays in unread_ until its newline arrives.
        if (const size_t end = unread_.find('\n'); end != std::string::npos) {
            line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return true;
        }
        // The simulator may not have created the file yet, so a failed open just means no line for
        // now, and the next call tries again.
        if (fd_ < 0) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        char buffer[4096];
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        // The end of the file is not final: the descriptor stays open at its offset, and a later
        // read picks up what was appended since.
        if (count <= 0) return false;
        unread_.append(buffer, static_cast<size_t>(count));
    }
}

std::optional<TimedEvent> TraceFollower::WaitFor(const std::string &text,
                                                 std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    std::string line;
    for (;;) {
        // Lines are used up as they are read, so the next WaitFor() starts after the match and
        // cannot find an event this one passed over. All that is already in the file is searched
        // before the clock is checked, so even a limit of zero finds an event written earlier.
        while (NextLine(line)) {
            if (const auto found = ZeroOf(line)) zero_ = found;
            if (line.find(text) == std::string::npos) continue;
            if (auto event = TimedEventOf(line, zero_)) return event;
        }
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(200us);
    }
}

std::chrono::milliseconds RadioSimProcess::LongestHoldUp(std::chrono::milliseconds window) const {
    // "[  1234 ms] FT-990 output held up 37 ms past its due time"
    // "[  1234 ms] FT-990 held up 37 ms waiting for the processor"
    struct HoldUp {
        long long at;
        long long length;
    };
    std::vector<HoldUp> holdUps;
    std::istringstream lines(TraceText());
    for (std::string line; std::getline(lines, line);) {
        // sscanf counts conversions, so a stamp with microseconds also gives 1 and loses its
        // fraction. Each length is stored one higher because the trace rounds down to whole
        // milliseconds.
        const size_t at = line.find("held up ");
        long long stamp = 0;
        long long length = 0;
        if (at != std::string::npos && std::sscanf(line.c_str(), "[%lld ms]", &stamp) == 1 &&
            std::sscanf(line.c_str() + at, "held up %lld ms", &length) == 1)
            holdUps.push_back({stamp, length + 1});
    }
    long long most = 0;
    // Tries a window starting at each hold-up, its far edge included. With a window of 100 ms and
    // stored lengths 38 at 10, 21 at 60 and 6 at 150, the sums are 59, 27 and 6, so the result is
    // 59 ms.
    for (size_t first = 0; first < holdUps.size(); ++first) {
        long long sum = 0;
        for (size_t i = first; i < holdUps.size(); ++i)
            if (holdUps[i].at - holdUps[first].at <= window.count()) sum += holdUps[i].length;
        most = std::max(most, sum);
    }
    return std::chrono::milliseconds(most);
}

std::string HeldUpForAReadTimeOut(const RadioSimProcess &radio, std::chrono::microseconds margin) {
    constexpr std::chrono::milliseconds kReadTimeOut{100};
    const std::chrono::milliseconds longest = radio.LongestHoldUp(kReadTimeOut);
    // The sum is taken in microseconds, so a margin below a millisecond still counts. With a
    // margin of 4000 us, 95 ms gives "" and 96 ms reaches the time-out and gives the text.
    if (longest + margin < kReadTimeOut) return {};
    return "held up " + std::to_string(longest.count()) +
           " ms within one read time-out (radiosim's trace)";
}

RadioState RadioSimProcess::State() const { return RadioState(folder_.Read("state.txt")); }

} // namespace testsupport
