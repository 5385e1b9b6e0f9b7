// The worker's queue side, called on the loop thread: what is answered at
// once, what is answered early while a refresh holds the radio, the wait
// bounds and who is told what; and the refresh's beginning and end, which
// decide what is answered early.
#include <algorithm>
#include <utility>

#include "tools/kovd/log.h"
#include "tools/kovd/radio_worker.h"

namespace kovd {

namespace {

bool IsKey(const Command &command) {
    const auto *ptt = std::get_if<SetPtt>(&command);
    return ptt != nullptr && ptt->on;
}

// What may be answered before it reaches the radio: it only sets, and the
// state can show it at once.
bool AnswerableEarly(const Command &command) {
    return KindOf(command).setsEarly && !IsKey(command);
}

std::string Seconds(std::chrono::steady_clock::duration wait) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
}

} // namespace

// ---- The queue (on the loop thread) -----------------------------------------

void RadioWorker::Enqueue(Command command, Callback callback, uint64_t client) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto *gone = std::get_if<ClientGone>(&command)) {
            departing_.push_back(gone->client);
            Tell(queue_.DropClient(gone->client),
                 Reply::Error(ReplyCode::LinkDown, "dropped: its client has gone"));
            // Before everything else: a transmitter it keyed is released
            // after the command under way.
            Job job;
            job.command = std::move(command);
            job.askers.push_back({0, std::move(callback)});
            job.answered = true; // no one waits for it
            queue_.AddFirst(std::move(job));
        } else if (std::optional<Reply> now = AnswerAtOnce(command)) {
            outlet_.Answer(std::move(callback), std::move(*now));
            return;
        } else {
            MaybeAnswerEarly(
                queue_.Add(std::move(command), {client, std::move(callback)}, Clock::now()));
        }
    }
    wakeUp_.notify_one();
}

std::optional<Reply> RadioWorker::AnswerAtOnce(const Command &command) {
    if (IsKey(command)) {
        // A key that cannot be made now is worth nothing later.
        if (refreshing_)
            return Reply::Error(ReplyCode::LinkDown,
                                "not keyed: the radio is busy with a status download");
        if (linkBusy_)
            return Reply::Error(ReplyCode::LinkDown, "not keyed: the line to the radio is being "
                                                     "opened again");
        return std::nullopt;
    }
    if (std::holds_alternative<Refresh>(command) && keyed_)
        return Reply::Error(ReplyCode::LinkDown, "not refreshed: the transmitter is keyed, and a "
                                                 "refresh would reopen the line under it");
    if (refreshing_ && std::holds_alternative<ReadSMeter>(command)) {
        // The radio is not asked until the download ends.
        if (!refreshSMeter_)
            return Reply::Error(ReplyCode::LinkDown,
                                "the radio is busy with a refresh, and no S-meter reading "
                                "from just before it is at hand");
        Reply reply;
        reply.smeter = refreshSMeter_;
        return reply;
    }
    return std::nullopt;
}

void RadioWorker::MaybeAnswerEarly(Job &job) {
    if (!refreshing_ || job.answered || !AnswerableEarly(job.command)) return;
    for (const Job &before : queue_.Jobs()) {
        if (&before == &job) break;
        if (!before.answered && !std::holds_alternative<Refresh>(before.command)) return;
    }
    AnswerEarly(job);
}

// Answers the job now and shows at once what it will set; a failure to come
// is logged (the line is then lost or the radio silent, and clients see
// that).
void RadioWorker::AnswerEarly(Job &job) {
    AnswerNow(job);
    outlet_.Publish([command = job.command](RadioState &state) { Anticipate(command, &state); },
                    {ChangeKind::Whole, -1});
}

std::chrono::steady_clock::time_point RadioWorker::ExpireDue() {
    const std::lock_guard<std::mutex> lock(mutex_);
    RefuseExpired(queue_.TakeExpired(Clock::now()));
    return queue_.NextDeadline();
}

void RadioWorker::AnswerNow(Job &job) {
    for (Asker &asker : job.askers)
        if (asker.callback) outlet_.Answer(std::exchange(asker.callback, nullptr), Reply{});
    job.answered = true;
}

void RadioWorker::Tell(std::vector<Asker> askers, const Reply &reply) {
    for (Asker &asker : askers)
        if (asker.callback) outlet_.Answer(std::move(asker.callback), reply);
}

void RadioWorker::RefuseExpired(std::vector<Job> expired) {
    for (Job &job : expired) {
        const bool key = IsKey(job.command);
        const std::string why = std::string(key ? "not keyed" : "not done") +
                                ": the radio could not be reached within " +
                                Seconds(WaitBound(job.command)) +
                                (refreshing_ ? " (a status download holds it)" : "");
        Log(DescribeCommand(job.command) + " " + why);
        Tell(std::move(job.askers), Reply::Error(ReplyCode::LinkDown, why));
    }
}

void RadioWorker::Finish(Job &job, const Reply &reply) {
    if (job.answered && !reply.Ok() && !std::holds_alternative<ClientGone>(job.command))
        Log(DescribeCommand(job.command) +
            ", answered before it reached the radio, did not "
            "reach it: " +
            reply.message);
    Tell(std::move(job.askers), reply);
}

bool RadioWorker::StillWanted(std::string *why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(departing_.begin(), departing_.end(), runningClient_) != departing_.end()) {
        *why = "client " + std::to_string(runningClient_) + " that asked has gone";
        return false;
    }
    if (Clock::now() > runningDeadline_) {
        *why = "the radio could not be readied within " + Seconds(kTransmitWait);
        return false;
    }
    return true;
}

// ---- Refreshes ------------------------------------------------------------------

bool RadioWorker::BeginRefresh(bool periodic) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (periodic && !queue_.Empty()) return false;
    refreshing_ = true;
    refreshSMeter_.reset();
    if (lastSMeter_ && Clock::now() - lastSMeterAt_ <= kSMeterRecentAtRefresh)
        refreshSMeter_ = lastSMeter_;
    // What already waits behind the refresh is answered too.
    for (Job &job : queue_.Jobs())
        MaybeAnswerEarly(job);
    return true;
}

void RadioWorker::EndRefresh() {
    const std::lock_guard<std::mutex> lock(mutex_);
    refreshing_ = false;
}

// The commands answered during the download, in their order, before its
// values are published: the download read the radio before them, so what
// it publishes must already hold them. Commands that come from here on wait
// as usual. A failed refresh leaves them queued, to fail as not ready.
void RadioWorker::ApplyAnsweredSets() {
    std::deque<Job> answered;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        refreshing_ = false;
        while (!queue_.Empty() && queue_.Front().answered &&
               !std::holds_alternative<ClientGone>(queue_.Front().command))
            answered.push_back(queue_.Take());
    }
    for (Job &job : answered)
        Finish(job, Carry(job.command, job.Client()));
}

} // namespace kovd
