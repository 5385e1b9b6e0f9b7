#include "tools/kovd/radio_worker.h"
#include "tools/kovd/overloaded.h"

#include <algorithm>
#include <utility>

#include "tools/kovd/log.h"
#include "tools/kovd/radio_vfo.h"

namespace kovd {

namespace {

using namespace std::chrono_literals;

// One 5-byte CAT frame of 11-bit characters at 4800 bit/s.
constexpr auto kFrameOnWire = std::chrono::microseconds(5 * 11 * 1'000'000 / 4800);

bool IsTransmit(const Command &command) {
    return std::holds_alternative<SetPtt>(command) || std::holds_alternative<SetSplit>(command) ||
           std::holds_alternative<SetSplitValues>(command);
}

} // namespace

RadioWorker::RadioWorker(std::unique_ptr<hostlib::DriverSession> session, WorkerOutlet &outlet,
                         ServiceOptions options, const std::atomic<int> &smeterHolders)
    : session_(std::move(session)), outlet_(outlet), options_(std::move(options)),
      smeterHolders_(smeterHolders),
      keeper_(*session_, outlet,
              {options_.device, options_.port, options_.refreshEvery, options_.lock,
               options_.lockPath, options_.knownBounds}),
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
    // The radio is out of reach from the first frame of an open to the end
    // of its download; the phase's change is seen here before clients see it.
    keeper_.OnPhase([this](LinkPhase phase) {
        const std::lock_guard<std::mutex> lock(mutex_);
        linkBusy_ = phase == LinkPhase::Opening || phase == LinkPhase::Reopening ||
                    phase == LinkPhase::Downloading;
    });
    keeper_.OnLost([this] {
        transmitter_.LineLost();
        NoteTransmitter();
    });
    keeper_.KeepVfo(options_.radioVfo);
    // The line's hang-up wakes the worker, which then finds it lost.
    keeper_.OnLineEvent([this] { Wake(); });
}

// Under the lock, so that a worker about to sleep without a deadline sees it.
void RadioWorker::Wake() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        idleWake_ = true;
    }
    wakeUp_.notify_one();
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

// ---- The thread ---------------------------------------------------------------

void RadioWorker::Run(Callback firstOpen) {
    transmitter_.Announce();
    const std::string problem = keeper_.OpenFirst();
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
            runningClient_ = (*job)->Client();
            runningDeadline_ = (*job)->deadline;
            return true;
        }
        wakeUp_.wait_until(lock, *busy);
    }
    if (!idleWake_) {
        // Idle, the worker sleeps until a job, the line's event or a deadline.
        auto deadline =
            keeper_.NextDeadline(keeper_.IdleDeadline(Clock::now(), options_.lineCheckPeriod));
        if (keeper_.Ready() && smeterHolders_.load() > 0)
            deadline = std::min(deadline, nextSMeter_);
        if (const auto limit = transmitter_.LimitDeadline()) deadline = std::min(deadline, *limit);
        const auto woken = [this] { return stopping_ || !queue_.Empty() || idleWake_; };
        if (deadline == Clock::time_point::max())
            wakeUp_.wait(lock, woken);
        else
            wakeUp_.wait_until(lock, deadline, woken);
    }
    idleWake_ = false;
    return !stopping_;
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
    // A tracker's downlink comes every second: said at -vv only.
    if (LogVerbosity() >= kLogCommands)
        Log(DescribeCommand(job.command) + " waits for the transmission to end");
    AnswerNow(job);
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
                          ? Carry(job.command, job.Client())
                          : Reply::Error(ReplyCode::LinkDown, NotReadyText(keeper_.Phase()));
        Finish(job, reply);
    }
}

// Work between commands: the line's health, reopening, the S-meter poll,
// the periodic refresh.
void RadioWorker::IdleWork() {
    const auto now = Clock::now();
    if (keeper_.Phase() == LinkPhase::Lost || keeper_.Phase() == LinkPhase::NoAnswer) {
        keeper_.ReopenIfDue(now);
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
