#include "tools/kovd/radio_worker.h"

#include <algorithm>
#include <utility>

#include "tools/kovd/log.h"
#include "tools/kovd/radio_vfo.h"

namespace kovd {

namespace {

using namespace std::chrono_literals;

// One 5-byte CAT frame of 11-bit characters at 4800 bit/s.
constexpr auto kFrameOnWire = std::chrono::microseconds(5 * 11 * 1'000'000 / 4800);

bool IsKey(const Command &command) {
    const auto *ptt = std::get_if<SetPtt>(&command);
    return ptt != nullptr && ptt->on;
}

// What may be answered before it reaches the radio: it only sets, and the
// state can show it at once.
bool AnswerableEarly(const Command &command) {
    return KindOf(command).setsEarly && !IsKey(command);
}

bool IsTransmit(const Command &command) {
    return std::holds_alternative<SetPtt>(command) || std::holds_alternative<SetSplit>(command) ||
           std::holds_alternative<SetSplitValues>(command);
}

// The overloads of a std::visit, each case its own lambda.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

std::string Seconds(std::chrono::steady_clock::duration wait) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
}

} // namespace

RadioWorker::RadioWorker(std::unique_ptr<hostlib::DriverSession> session, WorkerOutlet &outlet,
                         ServiceOptions options, const std::atomic<int> &smeterHolders)
    : session_(std::move(session)), outlet_(outlet), options_(std::move(options)),
      smeterHolders_(smeterHolders), keeper_(*session_, outlet,
                                             {options_.device, options_.port, options_.refreshEvery,
                                              options_.lock, options_.lockPath}),
      transmitter_(
          outlet, options_.transmit,
          [this](const Channel &to, std::string *why) { return Tune(to, why); },
          [this] { return ChannelFrom(session_->ReadVfo(session_->SelectedVfo())); },
          [this] { return session_->WireIdleAt(); }) {
    // A line that is ready again is polled at once, and a split left on its
    // transmit side by a lost line is tuned back.
    keeper_.OnReady([this] {
        nextSMeter_ = Clock::now();
        transmitter_.AfterReopen();
    });
    keeper_.BeforePublish([this] { ApplyAnsweredSets(); });
    keeper_.OnLost([this] {
        transmitter_.LineLost();
        NoteTransmitter();
    });
    keeper_.KeepVfo(options_.radioVfo);
}

RadioWorker::~RadioWorker() { Stop(); }

void RadioWorker::Start(Callback firstOpen) {
    if (thread_.joinable()) return;
    thread_ = std::thread(
        [this, firstOpen = std::move(firstOpen)]() mutable { Run(std::move(firstOpen)); });
}

bool RadioWorker::Stop(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        wakeUp_.notify_one();
        if (bound != std::chrono::milliseconds::max() &&
            !endedUp_.wait_for(lock, bound, [this] { return ended_; })) {
            std::string why;
            if (options_.transmit.line && !options_.transmit.line->Release(&why))
                Log("cannot put the PTT line to not keyed: " + why);
            return false;
        }
    }
    thread_.join();
    return true;
}

// ---- The queue (on the loop thread) -----------------------------------------

void RadioWorker::Enqueue(Command command, Callback callback, uint64_t client) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto *gone = std::get_if<ClientGone>(&command)) {
            departing_.push_back(gone->client);
            Refuse(queue_.DropClient(gone->client),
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
    for (Asker &asker : job.askers)
        if (asker.callback) outlet_.Answer(std::exchange(asker.callback, nullptr), Reply{});
    job.answered = true;
    outlet_.Publish([command = job.command](RadioState &state) { Anticipate(command, &state); },
                    {ChangeKind::Whole, -1});
}

std::chrono::steady_clock::time_point RadioWorker::ExpireDue() {
    const std::lock_guard<std::mutex> lock(mutex_);
    RefuseExpired(queue_.TakeExpired(Clock::now()));
    return queue_.NextDeadline();
}

void RadioWorker::Refuse(std::vector<Asker> askers, const Reply &reply) {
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
        Refuse(std::move(job.askers), Reply::Error(ReplyCode::LinkDown, why));
    }
}

void RadioWorker::Finish(Job &job, const Reply &reply) {
    if (job.answered && !reply.Ok() && !std::holds_alternative<ClientGone>(job.command))
        Log(DescribeCommand(job.command) +
            ", answered before it reached the radio, did not "
            "reach it: " +
            reply.message);
    Refuse(std::move(job.askers), reply);
}

// ---- The thread ---------------------------------------------------------------

void RadioWorker::Run(Callback firstOpen) {
    transmitter_.Announce();
    std::string problem;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        linkBusy_ = true;
    }
    problem = keeper_.OpenFirst();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        linkBusy_ = false;
    }
    Reply opened;
    if (!problem.empty())
        opened = Reply::Error(ReplyCode::LinkDown, problem);
    else
        Log("serving " + session_->RadioName() + " on " + keeper_.DeviceName());
    if (firstOpen) outlet_.Answer(std::move(firstOpen), opened);

    std::optional<Job> job;
    while (NextJob(&job)) {
        // The time limit holds however busy the queue is.
        transmitter_.CheckLimit();
        if (job) {
            Finish(*job, Execute(*job));
        } else {
            IdleWork();
        }
        NoteTransmitter();
        ApplyHeld();
    }
    Shutdown();
}

std::optional<std::chrono::steady_clock::time_point>
RadioWorker::WireBusyUntil(const Command &command) const {
    if (!KindOf(command).writes) return std::nullopt;
    const std::optional<Clock::time_point> idle = session_->WireIdleAt();
    if (!idle || *idle - kFrameOnWire <= Clock::now()) return std::nullopt;
    return *idle - kFrameOnWire;
}

// Waits for a job, or until there is work between jobs (*job empty). False
// when it is time to stop. A job that would write to the radio waits while
// more than a frame is still on the wire; sets that come meanwhile merge
// into it.
bool RadioWorker::NextJob(std::optional<Job> *job) {
    job->reset();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) return false;
        RefuseExpired(queue_.TakeExpired(Clock::now()));
        if (queue_.Empty()) break;
        const std::optional<Clock::time_point> busy = WireBusyUntil(queue_.Front().command);
        if (!busy) {
            *job = queue_.Take();
            runningClient_ = (*job)->askers.empty() ? 0 : (*job)->askers.front().client;
            runningDeadline_ = (*job)->deadline;
            return true;
        }
        wakeUp_.wait_until(lock, *busy);
    }
    auto deadline = keeper_.NextDeadline(Clock::now() + options_.lineCheckPeriod);
    if (keeper_.Ready() && smeterHolders_.load() > 0) deadline = std::min(deadline, nextSMeter_);
    if (const auto limit = transmitter_.LimitDeadline()) deadline = std::min(deadline, *limit);
    wakeUp_.wait_until(lock, deadline, [this] { return stopping_ || !queue_.Empty(); });
    return !stopping_;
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

void RadioWorker::NoteTransmitter() {
    const std::lock_guard<std::mutex> lock(mutex_);
    keyed_ = transmitter_.Keyed();
}

Reply RadioWorker::Execute(Job &job) {
    const Command &command = job.command;
    if (const auto *gone = std::get_if<ClientGone>(&command)) {
        Reply reply = Carry(command, 0);
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find(departing_.begin(), departing_.end(), gone->client);
        if (found != departing_.end()) departing_.erase(found);
        return reply;
    }
    if (std::holds_alternative<Refresh>(command)) {
        // A key made since the refresh was asked wins: the line stays.
        if (transmitter_.Keyed())
            return Reply::Error(ReplyCode::LinkDown,
                                "not refreshed: the transmitter is keyed, and a refresh would "
                                "reopen the line under it");
        BeginRefresh(false);
        const std::string problem = keeper_.Refresh();
        EndRefresh();
        if (!problem.empty()) return Reply::Error(ReplyCode::LinkDown, problem);
        return {};
    }
    const CommandKind kind = KindOf(command);
    if (transmitter_.Keyed() && kind.retunes) {
        HoldForTransmission(job);
        return {};
    }
    // The transmitter looks at the line itself: a release never waits for it.
    if (!IsTransmit(command)) {
        keeper_.NoteCommand(Clock::now());
        if (!keeper_.Ready())
            return Reply::Error(ReplyCode::LinkDown, NotReadyText(keeper_.Phase()));
        // The core checked it against its state; a VFO change queued before
        // it is checked here.
        if (auto refusal = OtherVfoRefusal(command, session_->SelectedVfo(), options_.radioVfo))
            return *refusal;
    }
    return Carry(command, runningClient_);
}

// One case a command: a new command without one does not compile. A
// transmit command answers for itself; the others are believed only while
// the line is still there after them.
Reply RadioWorker::Carry(const Command &command, uint64_t client) {
    Reply reply;
    bool transmit = false;
    const auto onVfo = [this, &command] { SetOnCurrentVfo(command); };
    std::visit(
        Overloaded{
            [&](const SetFrequency &) { onVfo(); },
            [&](const SetMode &) { onVfo(); },
            [&](const SetFilter &) { onVfo(); },
            [&](const SetClarifier &) { onVfo(); },
            [&](const SelectVfo &select) {
                session_->SelectVfo(select.vfo);
                keeper_.KeepVfo(select.vfo);
                outlet_.Publish([vfo = select.vfo](RadioState &state) { state.currentVfo = vfo; },
                                {ChangeKind::SelectedVfo, select.vfo});
            },
            [&](const MemoryWrite &write) { WriteMemory(write, &reply); },
            [&](const MemoryRead &read) { PublishChannel(read.channel, &reply); },
            [&](const MemoryRecall &recall) { RecallMemory(recall, &reply); },
            [&](const ReadSMeter &) { ReadAndPublishSMeter(&reply); },
            // Carried out by Execute itself, which owns the refresh.
            [&](const Refresh &) { reply = Reply::Error(ReplyCode::NotAvailable, "refresh"); },
            [&](const SetPtt &ptt) {
                transmit = true;
                reply = transmitter_.Key(ptt, keeper_.Ready() && keeper_.CheckLine(),
                                         [this](std::string *why) { return StillWanted(why); });
            },
            [&](const ClientGone &gone) {
                transmit = true;
                reply = transmitter_.Gone(gone);
            },
            [&](const SetSplit &split) {
                transmit = true;
                reply = transmitter_.Split(split);
            },
            [&](const SetSplitValues &values) {
                transmit = true;
                reply = transmitter_.SplitValues(values, client);
            },
        },
        command);
    if (!transmit && !keeper_.CheckLine())
        return Reply::Error(ReplyCode::LinkDown, "the radio link was lost during the command");
    return reply;
}

// Taken now, carried out after the release: the answer says the radio will
// hold it, and kovd's state shows what the radio holds meanwhile.
void RadioWorker::HoldForTransmission(Job &job) {
    Log(DescribeCommand(job.command) + " waits for the transmission to end");
    for (Asker &asker : job.askers)
        if (asker.callback) outlet_.Answer(std::exchange(asker.callback, nullptr), Reply{});
    job.answered = true;
    held_.push_back(std::move(job));
}

void RadioWorker::ApplyHeld() {
    while (!held_.empty() && !transmitter_.Keyed()) {
        Job job = std::move(held_.front());
        held_.pop_front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (const auto busy = WireBusyUntil(job.command))
                wakeUp_.wait_until(lock, *busy);
        }
        Reply reply = keeper_.Ready()
                          ? Carry(job.command, 0)
                          : Reply::Error(ReplyCode::LinkDown, NotReadyText(keeper_.Phase()));
        Finish(job, reply);
    }
}

// ---- Refreshes ------------------------------------------------------------------

bool RadioWorker::BeginRefresh(bool periodic) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (periodic && !queue_.Empty()) return false;
    refreshing_ = true;
    linkBusy_ = true;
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
    linkBusy_ = false;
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
        Finish(job, Carry(job.command, job.askers.empty() ? 0 : job.askers.front().client));
}

// Work between commands: the line's health, reopening, the S-meter poll,
// the periodic refresh.
void RadioWorker::IdleWork() {
    const auto now = Clock::now();
    if (keeper_.Phase() == LinkPhase::Lost || keeper_.Phase() == LinkPhase::NoAnswer) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            linkBusy_ = true;
        }
        keeper_.ReopenIfDue(now);
        const std::lock_guard<std::mutex> lock(mutex_);
        linkBusy_ = false;
        return;
    }
    if (!keeper_.Ready() || !keeper_.CheckLine()) return;
    if (smeterHolders_.load() > 0 && now >= nextSMeter_) {
        ReadAndPublishSMeter(nullptr);
        nextSMeter_ = now + options_.smeterPeriod;
        keeper_.CheckLine();
    }
    // No periodic reopen while keyed: the line stays as the transmission needs it.
    if (!transmitter_.Keyed() && keeper_.RefreshDue(now) && BeginRefresh(true)) {
        keeper_.PeriodicRefresh();
        EndRefresh();
    }
}

void RadioWorker::Shutdown() {
    transmitter_.Release("kovd is stopping");
    keeper_.Close();
    std::deque<Job> left;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        left.swap(queue_.Jobs());
    }
    for (Job &job : held_)
        left.push_back(std::move(job));
    held_.clear();
    for (Job &job : left)
        Finish(job, Reply::Error(ReplyCode::ShuttingDown, "kovd is shutting down"));
    keeper_.MarkClosed();
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    endedUp_.notify_all();
}

} // namespace kovd
