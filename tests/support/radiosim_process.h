// The radiosim program run as a child process for one test: started on its
// own pseudo-terminal with a trace file and a state file in a private
// directory, stopped at the end, its trace and final state read back.
#ifndef KOV_TESTS_SUPPORT_RADIOSIM_PROCESS_H
#define KOV_TESTS_SUPPORT_RADIOSIM_PROCESS_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// One FT-990 VFO or memory channel as the radio holds it.
struct RadioChannel {
    int64_t frequency = 0;
    int64_t mode = 0;
    int64_t filter = 0;
    int64_t clarifier = 0;
    int64_t switchA = 0;
    int64_t switchB = 0;
    bool operator==(const RadioChannel &) const = default;
};
std::ostream &operator<<(std::ostream &out, const RadioChannel &channel);

// radiosim's state text: "key value" pairs, one statement a line.
class RadioState {
public:
    explicit RadioState(const std::string &text);

    // The statement whose first key is `key` (and whose first value is
    // `value`, when one is given); empty when there is none.
    std::map<std::string, std::string> Statement(const std::string &key,
                                                 const std::string &value = "") const;
    // A number field of that statement; fails the test when it is missing.
    int64_t Number(const std::string &key, const std::string &value,
                   const std::string &field) const;

    // FT-990: "vfo a", "vfo b", "memory <n>".
    RadioChannel Vfo(char which) const;
    RadioChannel Memory(int channel) const;

    const std::string &Text() const { return text_; }

private:
    RadioChannel Channel(const std::string &key, const std::string &value) const;

    std::string text_;
    std::vector<std::vector<std::pair<std::string, std::string>>> statements_;
};

// One line of the radio's traffic and when it happened, on the monotonic
// clock that std::chrono::steady_clock reads in every process. The trace
// counts whole milliseconds: the event came within `at` and `at` + 1 ms;
// with radiosim's --trace-microseconds, within `at` and `at` + 1 us.
struct TimedEvent {
    std::chrono::steady_clock::time_point at;
    std::string text; // as in Traffic()
};

// How a radiosim runs, beyond its radio and its options.
struct RadioSimRun {
    std::string seed; // the seed file's text; none when empty
    // Serves closes and reopens until it is stopped (Stop() or the
    // destructor); otherwise it exits after the first closing frame, unless
    // the options give another --exit-after-close.
    bool untilStopped = false;
    // No trace and no state file: as little work beside the line as it can
    // do, for measurements. Trace, traffic and state then read empty.
    bool quiet = false;
    int timeoutSeconds = 60; // its own safety net (--timeout)
};

class RadioSimProcess {
public:
    // Starts `radiosim --radio <radio>` with `lineOptions` appended, and
    // `--seed` from `seedText` when that is not empty; it exits after the
    // first closing frame unless lineOptions give another
    // --exit-after-close. Started() tells whether the device line came.
    RadioSimProcess(const std::string &radio, const std::vector<std::string> &lineOptions,
                    const std::string &seedText = "");
    RadioSimProcess(const std::string &radio, const std::vector<std::string> &lineOptions,
                    const RadioSimRun &run);
    // Stops a simulator still running (SIGTERM, so that it removes a --link).
    ~RadioSimProcess();
    RadioSimProcess(const RadioSimProcess &) = delete;
    RadioSimProcess &operator=(const RadioSimProcess &) = delete;

    bool Started() const { return !device_.empty(); }
    const std::string &Device() const { return device_; }
    // What went wrong while starting, for the failure message.
    const std::string &StartError() const { return startError_; }

    // Points COM<port> of the port layer at the simulator's device.
    void AssignPort(int port) const;

    // Waits for the simulator to end on its own (it exits after the first
    // closing frame or a hang-up); stops it with SIGTERM if it has not after
    // a generous wait. Returns its exit status, or -1 if it had to be
    // killed. Call it before reading the trace or the state, so that
    // both are complete.
    int Finish();
    // Stops it with SIGTERM; its exit status, or -1 if it had to be killed.
    int Stop();

    std::string TraceText() const;
    // The trace file, for a reader that follows it while the radio runs.
    std::string TracePath() const;
    // The trace reduced to the line traffic, in order: "<- 00 95 41 01 0A"
    // for a frame received, "-> status request, 1493 bytes sent" for a
    // reply (or its absence).
    std::vector<std::string> Traffic() const;
    // The same, each with its time; empty when the trace gives no time zero.
    std::vector<TimedEvent> TimedTraffic() const;
    // How long the machine's load held the simulator up, from its trace:
    // its output going out past its due time while the line had room, and
    // its waits for the processor. The most that fell within any `window`,
    // each counted a millisecond long (the trace counts whole ones); zero
    // when it never was held up.
    std::chrono::milliseconds LongestHoldUp(std::chrono::milliseconds window) const;
    RadioState State() const;

private:
    std::vector<std::string> Arguments(const std::string &radio,
                                       const std::vector<std::string> &lineOptions,
                                       const RadioSimRun &run) const;
    int ExitStatus(std::optional<int> code) const;

    TempFolder folder_{"kov-radiosim"};
    std::unique_ptr<ChildProcess> process_;
    std::string device_;
    std::string startError_;
};

// A radiosim's trace read as it grows, for a caller that waits for the
// radio to take a frame before it sends the next.
class TraceFollower {
public:
    explicit TraceFollower(std::string path) : path_(std::move(path)) {}
    ~TraceFollower();
    TraceFollower(const TraceFollower &) = delete;
    TraceFollower &operator=(const TraceFollower &) = delete;

    // Waits at most `limit` for the next traffic line that holds `text`
    // (e.g. "set frequency 14.001000 MHz"), passing over the lines before
    // it; nullopt when none came, or the trace gave no time zero.
    std::optional<TimedEvent> WaitFor(const std::string &text, std::chrono::milliseconds limit);

private:
    bool NextLine(std::string &line);

    std::string path_;
    int fd_ = -1;
    std::string unread_; // read from the file, not yet a whole line
    std::optional<std::chrono::steady_clock::time_point> zero_;
};

// Why the machine's load could explain a reply the driver missed: the
// simulator was held up, within one of the drivers' 0.1 s read time-outs,
// for that time-out less `margin` (what the exchange itself takes on the
// line) or longer. "" when it was not.
std::string HeldUpForAReadTimeOut(const RadioSimProcess &radio, std::chrono::microseconds margin);

} // namespace testsupport

#endif
