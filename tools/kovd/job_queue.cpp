/*
 * Holds the waiting commands in one deque, served from the front. Add sets the deadline through
 * WaitBound and asks Supersedes and OnlyClient whether a command may join the job at the back.
 * Take, DropClient and TakeExpired remove jobs and hand their askers to the caller, who has to
 * answer them.
 */
#include "tools/kovd/job_queue.h"

#include <algorithm>

namespace kovd {

// Only keying gets the short bound; a SetPtt that releases has the ordinary command wait.
std::chrono::steady_clock::duration WaitBound(const Command &command) {
    if (const auto *ptt = std::get_if<SetPtt>(&command); ptt != nullptr && ptt->on)
        return kTransmitWait;
    if (std::holds_alternative<Refresh>(command)) return kRefreshWait;
    return kCommandWait;
}

bool Supersedes(const Command &newer, const Command &older) {
    // Equal alternatives are also what lets the std::get calls below read `older` without
    // throwing.
    if (newer.index() != older.index()) return false;
    return std::visit(
        [&older](const auto &set) {
            using Set = std::decay_t<decltype(set)>;
            if constexpr (std::is_same_v<Set, SetFrequency> || std::is_same_v<Set, SetFilter> ||
                          std::is_same_v<Set, SetClarifier>) {
                return true;
            } else if constexpr (std::is_same_v<Set, SetMode>) {
                // A mode alone does not undo the filter set with an older one.
                return set.filter.has_value() || !std::get<SetMode>(older).filter.has_value();
            } else if constexpr (std::is_same_v<Set, SetSplitValues>) {
                const auto &before = std::get<SetSplitValues>(older);
                // The newer must set each value the older carries: hertz and mode followed by
                // hertz alone stay two jobs, or the mode would be lost.
                return (set.hertz || !before.hertz) && (set.mode || !before.mode) &&
                       (set.filter || !before.filter);
            } else {
                return false;
            }
        },
        newer);
}

namespace {

// all_of is true for an empty list, so a job without askers is ruled out first.
bool OnlyClient(const Job &job, uint64_t client) {
    return !job.askers.empty() &&
           std::all_of(job.askers.begin(), job.askers.end(),
                       [client](const Asker &asker) { return asker.client == client; });
}

} // namespace

Job &JobQueue::Add(Command command, Asker asker, Clock::time_point asked) {
    const Clock::time_point deadline = asked + WaitBound(command);
    if (std::holds_alternative<Refresh>(command)) {
        for (Job &job : jobs_) {
            if (!std::holds_alternative<Refresh>(job.command)) continue;
            job.askers.push_back(std::move(asker));
            // A refresh asked at 0 s and joined at 10 s may wait until 40 s.
            job.deadline = std::max(job.deadline, deadline);
            return job;
        }
    }
    // Only the back is tried: merging further forward would carry the new value past commands
    // queued in between.
    if (!jobs_.empty() && Supersedes(command, jobs_.back().command) &&
        OnlyClient(jobs_.back(), asker.client)) {
        Job &last = jobs_.back();
        last.command = std::move(command);
        // The earlier askers stay and now wait for the newer command; the job keeps its id and
        // first asking time.
        last.askers.push_back(std::move(asker));
        last.deadline = deadline;
        return last;
    }
    Job job;
    job.id = nextId_++;
    job.command = std::move(command);
    job.askers.push_back(std::move(asker));
    job.asked = asked;
    job.deadline = deadline;
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

void JobQueue::AddFirst(Job job) {
    job.id = nextId_++;
    jobs_.push_front(std::move(job));
}

// The queue must not be empty.
Job JobQueue::Take() {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

std::vector<Asker> JobQueue::DropClient(uint64_t client) {
    std::vector<Asker> dropped;
    // 0 is shared by all without a session, so it names no one who could leave.
    if (client == 0) return dropped;
    for (auto job = jobs_.begin(); job != jobs_.end();) {
        if (job->answered) {
            ++job;
            continue;
        }
        auto &askers = job->askers;
        for (auto asker = askers.begin(); asker != askers.end();) {
            if (asker->client != client) {
                ++asker;
                continue;
            }
            dropped.push_back(std::move(*asker));
            asker = askers.erase(asker);
        }
        job = askers.empty() ? jobs_.erase(job) : job + 1;
    }
    return dropped;
}

std::vector<Job> JobQueue::TakeExpired(Clock::time_point now) {
    std::vector<Job> expired;
    for (auto job = jobs_.begin(); job != jobs_.end();) {
        // A deadline equal to `now` counts as passed.
        if (job->answered || job->deadline > now) {
            ++job;
            continue;
        }
        expired.push_back(std::move(*job));
        job = jobs_.erase(job);
    }
    return expired;
}

JobQueue::Clock::time_point JobQueue::NextDeadline() const {
    Clock::time_point next = Clock::time_point::max();
    // Answered jobs are left out as in TakeExpired, or a past deadline would keep coming back with
    // nothing to take out. With none left, the result is max().
    for (const Job &job : jobs_)
        if (!job.answered) next = std::min(next, job.deadline);
    return next;
}

} // namespace kovd
