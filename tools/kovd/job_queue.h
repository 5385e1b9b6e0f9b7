// The worker's queue of radio commands and its rules, apart from the thread
// that runs them: every command carries who asked and by when it must have
// started; a set of one item still waiting is merged into the newest from
// the same client (a tuning knob or a Doppler tracker sends many); one
// refresh at most waits, and every refresh asked meanwhile joins it; the
// commands of a client that has gone are dropped; a command past its
// deadline is taken out and refused. Not thread-safe: the worker holds its
// lock around every call.
#ifndef KOVD_JOB_QUEUE_H
#define KOVD_JOB_QUEUE_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "tools/kovd/radio_state.h"

namespace kovd {

using Callback = std::function<void(const Reply &)>;

// One who waits for a command's reply: its client (0: kovd itself or a
// request that is no one's session) and what to call.
struct Asker {
    uint64_t client = 0;
    Callback callback;
};

struct Job {
    uint64_t id = 0;
    Command command;
    std::vector<Asker> askers;
    std::chrono::steady_clock::time_point asked{};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Told Ok already (during a refresh or a transmission); carried out
    // later, whoever has gone since.
    bool answered = false;

    // Whose it is: merged jobs are one client's, and 0 is kovd's own.
    uint64_t Client() const { return askers.empty() ? 0 : askers.front().client; }
};

// How long a command may wait for the worker before it is refused. A key
// is worth nothing late: the program that asked has given up.
constexpr std::chrono::seconds kTransmitWait{1};
// Longer than the FT-990's status download, so a command queued behind a
// refresh is still carried out.
constexpr std::chrono::seconds kCommandWait{15};
// A refresh may wait for one already under way.
constexpr std::chrono::seconds kRefreshWait{30};
std::chrono::steady_clock::duration WaitBound(const Command &command);

// Whether two commands set the same thing, so that the second makes the
// first moot: the same single item of the VFO, or the same split values.
bool Supersedes(const Command &newer, const Command &older);

class JobQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Queues the command, or merges it into the job it supersedes at the
    // back of the queue, or (a refresh) into the refresh already waiting.
    // Returns the job it is now part of.
    Job &Add(Command command, Asker asker, Clock::time_point asked);
    // A client's release comes before everything still waiting.
    void AddFirst(Job job);

    bool Empty() const { return jobs_.empty(); }
    Job &Front() { return jobs_.front(); }
    Job Take();
    std::deque<Job> &Jobs() { return jobs_; }

    // The client has gone: it waits for nothing. A job left with no one
    // waiting for it is taken out, unless it was answered already. Returns
    // the client's askers, to be told.
    std::vector<Asker> DropClient(uint64_t client);
    // The jobs whose deadline has passed by `now` and that were not
    // answered yet, taken out.
    std::vector<Job> TakeExpired(Clock::time_point now);
    // The earliest deadline of a job not yet answered.
    Clock::time_point NextDeadline() const;

private:
    std::deque<Job> jobs_;
    uint64_t nextId_ = 1;
};

} // namespace kovd

#endif
