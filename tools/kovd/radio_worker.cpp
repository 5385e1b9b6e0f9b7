#include "tools/kovd/radio_worker.h"

#include "tools/kovd/log.h"

namespace kovd {

RadioWorker::RadioWorker(std::unique_ptr<hostlib::DriverSession> session, WorkerOutlet &outlet,
                         ServiceOptions options, const std::atomic<int> &smeterHolders)
    : session_(std::move(session)), outlet_(outlet), options_(std::move(options)),
      smeterHolders_(smeterHolders),
      keeper_(*session_, outlet,
              {options_.device, options_.port, options_.refreshEvery, options_.lock,
               options_.lockPath, options_.knownBounds}),
      transmitter_(
          outlet, options_.transmit,
          [this](const VfoState &to, std::string *why) { return Tune(to, why); },
          [this] { return VfoFrom(session_->ReadVfo(session_->SelectedVfo())); }) {
    // A line that is ready again is polled at once, and a split left on its
    // transmit side by a lost line is tuned back.
    keeper_.OnReady([this] {
        nextSMeter_ = Clock::now();
        transmitter_.AfterReopen();
    });
    keeper_.BeforePublish([this] { ApplyAnsweredSets(); });
    keeper_.OnLost([this] { transmitter_.LineLost(); });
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

void RadioWorker::Stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    thread_.join();
}

void RadioWorker::Enqueue(Command command, Callback callback) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (refreshing_ && AnswerDuringRefresh(command, &callback)) {
            if (callback) jobs_.push_back({std::move(command), std::move(callback), true});
            return;
        }
        jobs_.push_back({std::move(command), std::move(callback)});
    }
    wakeUp_.notify_one();
}

namespace {

bool IsVfoSet(const Command &command) {
    return std::holds_alternative<SetFrequency>(command) ||
           std::holds_alternative<SetMode>(command) || std::holds_alternative<SetFilter>(command) ||
           std::holds_alternative<SetClarifier>(command);
}

} // namespace

// An S-meter request gets the reading from before the refresh, or is
// refused: the radio is not asked until the download ends. A set is
// answered at once when only sets wait before it (their order is kept);
// *callback then reports only a failure to come.
bool RadioWorker::AnswerDuringRefresh(const Command &command, Callback *callback) {
    if (std::holds_alternative<ReadSMeter>(command)) {
        Reply reply = Reply::Error(ReplyCode::LinkDown,
                                   "the radio is busy with a refresh, and no S-meter reading "
                                   "from just before it is at hand");
        if (refreshSMeter_) {
            reply = {};
            reply.smeter = refreshSMeter_;
        }
        outlet_.Answer(std::move(*callback), reply);
        *callback = nullptr;
        return true;
    }
    if (!IsVfoSet(command)) return false;
    for (const Job &job : jobs_)
        if (!job.answered) return false;
    Job job{command, std::move(*callback)};
    AnswerSetEarly(&job);
    *callback = std::move(job.callback);
    return true;
}

// Answers the set now, shows its value at once, and keeps for the job a
// callback that logs the set when it later fails: the line is then lost or
// the radio silent, and clients see that.
void RadioWorker::AnswerSetEarly(Job *job) {
    outlet_.Answer(std::move(job->callback), Reply{});
    job->callback = [what = DescribeCommand(job->command)](const Reply &reply) {
        if (!reply.Ok())
            Log(what + ", answered during a refresh, did not reach the radio: " + reply.message);
    };
    job->answered = true;
    outlet_.Publish(
        [command = job->command](RadioState &state) {
            if (static_cast<size_t>(state.currentVfo) < state.vfos.size())
                ApplySet(command, &state.vfos[static_cast<size_t>(state.currentVfo)]);
        },
        {ChangeKind::Vfo, -1});
}

bool RadioWorker::BeginRefresh(bool periodic) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (periodic && !jobs_.empty()) return false;
    refreshing_ = true;
    refreshSMeter_.reset();
    if (lastSMeter_ && Clock::now() - lastSMeterAt_ <= kSMeterRecentAtRefresh)
        refreshSMeter_ = lastSMeter_;
    // Sets already waiting behind a refresh asked for are answered too.
    for (Job &job : jobs_) {
        if (!IsVfoSet(job.command)) break;
        AnswerSetEarly(&job);
    }
    return true;
}

void RadioWorker::EndRefresh() {
    const std::lock_guard<std::mutex> lock(mutex_);
    refreshing_ = false;
}

// The sets answered during the download, in their order, before its values
// are published: the download read the radio before them, so what it
// publishes must already hold them. Sets that come from here on wait as
// usual. A failed refresh leaves them queued, to fail as not ready.
void RadioWorker::ApplyAnsweredSets() {
    std::deque<Job> answered;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        refreshing_ = false;
        while (!jobs_.empty() && jobs_.front().answered) {
            answered.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        }
    }
    for (Job &job : answered) {
        SetOnCurrentVfo(job.command);
        outlet_.Answer(std::move(job.callback), {});
    }
}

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
            outlet_.Answer(std::move(job->callback), Execute(job->command));
            continue;
        }
        IdleWork();
    }
    Shutdown();
}

// Waits for a job, or until there is work between jobs (*job empty). False
// when it is time to stop.
bool RadioWorker::NextJob(std::optional<Job> *job) {
    job->reset();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stopping_ && jobs_.empty() && !idleWake_) {
        // Idle, the worker sleeps until a job, the line's event or a deadline.
        auto deadline =
            keeper_.NextDeadline(keeper_.IdleDeadline(Clock::now(), options_.lineCheckPeriod));
        if (keeper_.Ready() && smeterHolders_.load() > 0)
            deadline = std::min(deadline, nextSMeter_);
        if (const auto limit = transmitter_.LimitDeadline()) deadline = std::min(deadline, *limit);
        const auto woken = [this] { return stopping_ || !jobs_.empty() || idleWake_; };
        if (deadline == Clock::time_point::max())
            wakeUp_.wait(lock, woken);
        else
            wakeUp_.wait_until(lock, deadline, woken);
    }
    idleWake_ = false;
    if (stopping_) return false;
    if (!jobs_.empty()) {
        *job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    return true;
}

Reply RadioWorker::Execute(const Command &command) {
    if (std::holds_alternative<SetPtt>(command) || std::holds_alternative<ClientGone>(command) ||
        std::holds_alternative<SetSplit>(command) ||
        std::holds_alternative<SetSplitValues>(command))
        return ExecuteTransmit(command);
    if (std::holds_alternative<Refresh>(command)) {
        transmitter_.Release("a refresh reopens the line");
        BeginRefresh(false);
        const std::string problem = keeper_.Refresh();
        EndRefresh();
        if (!problem.empty()) return Reply::Error(ReplyCode::LinkDown, problem);
        return {};
    }
    keeper_.NoteCommand(Clock::now());
    if (!keeper_.Ready()) return Reply::Error(ReplyCode::LinkDown, NotReadyText(keeper_.Phase()));
    Reply reply;
    if (const auto *select = std::get_if<SelectVfo>(&command)) {
        session_->SelectVfo(select->vfo);
        keeper_.KeepVfo(select->vfo);
        const int vfo = select->vfo;
        outlet_.Publish([vfo](RadioState &state) { state.currentVfo = vfo; },
                        {ChangeKind::SelectedVfo, vfo});
    } else if (const auto *write = std::get_if<MemoryWrite>(&command)) {
        WriteMemory(*write, &reply);
    } else if (const auto *read = std::get_if<MemoryRead>(&command)) {
        PublishChannel(read->channel, &reply);
    } else if (const auto *recall = std::get_if<MemoryRecall>(&command)) {
        RecallMemory(*recall, &reply);
    } else if (std::holds_alternative<ReadSMeter>(command)) {
        ReadAndPublishSMeter(&reply);
    } else {
        SetOnCurrentVfo(command);
    }
    if (!keeper_.CheckLine())
        return Reply::Error(ReplyCode::LinkDown, "the radio link was lost during the command");
    return reply;
}

// Releasing never waits for the line; keying and split need it ready.
Reply RadioWorker::ExecuteTransmit(const Command &command) {
    if (const auto *ptt = std::get_if<SetPtt>(&command))
        return transmitter_.Key(*ptt, keeper_.Ready() && keeper_.CheckLine());
    if (const auto *gone = std::get_if<ClientGone>(&command)) return transmitter_.Gone(*gone);
    if (!keeper_.Ready()) return Reply::Error(ReplyCode::LinkDown, NotReadyText(keeper_.Phase()));
    if (const auto *split = std::get_if<SetSplit>(&command)) return transmitter_.Split(*split);
    return transmitter_.SplitValues(std::get<SetSplitValues>(command));
}

// Sets the current VFO to `to`, item by item where it differs, and believes
// it only when the driver holds it after and the line is still there.
bool RadioWorker::Tune(const VfoState &to, std::string *why) {
    const VfoState from = VfoFrom(session_->ReadVfo(session_->SelectedVfo()));
    if (to.frequency != from.frequency) (void)session_->SetItem(ITEM_FREQUENCY, to.frequency);
    if (to.mode != from.mode) (void)session_->SetItem(ITEM_MODE, to.mode);
    if (session_->Bounds().filterCount > 0 && (to.filter != from.filter || to.mode != from.mode))
        (void)session_->SetItem(ITEM_FILTER, to.filter);
    if (!keeper_.CheckLine()) {
        *why = "the radio link was lost";
        return false;
    }
    PublishCurrentVfo();
    const VfoState now = VfoFrom(session_->ReadVfo(session_->SelectedVfo()));
    if (now.frequency == to.frequency && now.mode == to.mode) return true;
    *why = "the radio holds " + std::to_string(now.frequency) + " Hz, mode " +
           std::to_string(now.mode);
    return false;
}

// The sets, each on the current VFO.
void RadioWorker::SetOnCurrentVfo(const Command &command) {
    if (const auto *set = std::get_if<SetFrequency>(&command)) {
        (void)session_->SetItem(ITEM_FREQUENCY, static_cast<int32_t>(set->hertz));
    } else if (const auto *mode = std::get_if<SetMode>(&command)) {
        (void)session_->SetItem(ITEM_MODE, mode->mode);
        if (mode->filter) (void)session_->SetItem(ITEM_FILTER, *mode->filter);
    } else if (const auto *filter = std::get_if<SetFilter>(&command)) {
        (void)session_->SetItem(ITEM_FILTER, filter->filter);
    } else if (const auto *clarifier = std::get_if<SetClarifier>(&command)) {
        (void)session_->SetItem(ITEM_CLARIFIER_A, clarifier->offset);
    } else {
        return;
    }
    PublishCurrentVfo();
}

// The radio stores its current VFO on the memory-write frame, whatever the
// driver's image of the channel is told. Values of their own reach the
// channel through the VFO: set to them, stored, and set back; the clarifier
// switches, which no item sets, are the VFO's.
void RadioWorker::WriteMemory(const MemoryWrite &write, Reply *reply) {
    const hostlib::ChannelFields current =
        FieldsOf(ChannelFrom(session_->ReadVfo(session_->SelectedVfo())));
    if (!write.values) {
        (void)session_->WriteMemory(write.channel, current);
        return PublishChannel(write.channel, reply);
    }
    hostlib::ChannelFields fields = FieldsOf(*write.values);
    fields.switchA = current.switchA;
    fields.switchB = current.switchB;
    SetVfoItems(current, fields);
    (void)session_->WriteMemory(write.channel, fields);
    SetVfoItems(fields, current);
    PublishCurrentVfo();
    PublishChannel(write.channel, reply);
}

// The items of the current VFO that differ, from `from` to `to`.
void RadioWorker::SetVfoItems(const hostlib::ChannelFields &from,
                              const hostlib::ChannelFields &to) {
    if (to.frequency != from.frequency) (void)session_->SetItem(ITEM_FREQUENCY, to.frequency);
    if (to.mode != from.mode) (void)session_->SetItem(ITEM_MODE, to.mode);
    if (to.filter != from.filter || to.mode != from.mode)
        (void)session_->SetItem(ITEM_FILTER, to.filter);
    if (to.clarifier != from.clarifier) (void)session_->SetItem(ITEM_CLARIFIER_A, to.clarifier);
}

// The driver has no recall of its own: the channel's values are set item by
// item, in one job, so that no other command comes between them.
void RadioWorker::RecallMemory(const MemoryRecall &recall, Reply *reply) {
    hostlib::ChannelFields fields;
    (void)session_->ReadMemory(recall.channel, &fields);
    if (fields.frequency == 0) {
        *reply = Reply::Error(ReplyCode::InvalidArgument,
                              "memory channel " + std::to_string(recall.channel) + " is empty");
        return;
    }
    const hostlib::RecordBounds bounds = session_->Bounds();
    (void)session_->SetItem(ITEM_FREQUENCY, fields.frequency);
    (void)session_->SetItem(ITEM_MODE, fields.mode);
    if (bounds.filterCount > 0) (void)session_->SetItem(ITEM_FILTER, fields.filter);
    if (bounds.hasClarifier) (void)session_->SetItem(ITEM_CLARIFIER_A, fields.clarifier);
    PublishCurrentVfo();
    reply->channel = ChannelFrom(fields);
}

void RadioWorker::PublishCurrentVfo() {
    const int vfo = session_->SelectedVfo();
    const VfoState values = VfoFrom(session_->ReadVfo(vfo));
    keeper_.Remember(values);
    outlet_.Publish(
        [vfo, values](RadioState &state) {
            if (static_cast<size_t>(vfo) < state.vfos.size())
                state.vfos[static_cast<size_t>(vfo)] = values;
        },
        {ChangeKind::Vfo, vfo});
}

void RadioWorker::PublishChannel(int channel, Reply *reply) {
    hostlib::ChannelFields fields;
    (void)session_->ReadMemory(channel, &fields);
    const MemoryChannel values = ChannelFrom(fields);
    reply->channel = values;
    outlet_.Publish(
        [channel, values](RadioState &state) {
            if (static_cast<size_t>(channel) < state.memories.size())
                state.memories[static_cast<size_t>(channel)] = values;
        },
        {ChangeKind::Memory, channel});
}

void RadioWorker::ReadAndPublishSMeter(Reply *reply) {
    const hostlib::SMeterReading reading = session_->ReadSMeter();
    SMeterState meter;
    meter.valid = true;
    meter.reading = reading.reading;
    meter.raw = reading.raw;
    meter.dbOverS9 = options_.readingToDb ? options_.readingToDb(reading.reading) : 0.0;
    meter.at = std::chrono::system_clock::now();
    if (reply != nullptr) reply->smeter = meter;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lastSMeter_ = meter;
        lastSMeterAt_ = Clock::now();
    }
    outlet_.Publish([meter](RadioState &state) { state.smeter = meter; }, {ChangeKind::SMeter, -1});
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
        left.swap(jobs_);
    }
    for (Job &job : left)
        outlet_.Answer(std::move(job.callback),
                       Reply::Error(ReplyCode::ShuttingDown, "kovd is shutting down"));
    keeper_.MarkClosed();
}

} // namespace kovd
