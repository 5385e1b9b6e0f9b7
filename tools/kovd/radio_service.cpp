#include "tools/kovd/radio_service.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/post.hpp>

#include "tools/hostlib/driver_session.h"
#include "tools/hostlib/error_text.h"
#include "tools/kovd/log.h"

namespace kovd {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// While the line is lost, how often to look for the device again.
constexpr auto kReopenPeriod = 1s;
// While the device itself is gone, how often to look for its return.
constexpr auto kDeviceLookPeriod = 200ms;

std::string ErrorText(uint32_t code) { return hostlib::DescribeError(code); }

VfoState ToVfo(const hostlib::ChannelFields &fields) {
    return {fields.frequency, fields.mode,         fields.filter,
            fields.clarifier, fields.switchA != 0, fields.switchB != 0};
}

MemoryChannel ToChannel(const hostlib::ChannelFields &fields) {
    return {fields.frequency, fields.mode,         fields.filter,
            fields.clarifier, fields.switchA != 0, fields.switchB != 0};
}

hostlib::ChannelFields ToFields(const MemoryChannel &channel) {
    hostlib::ChannelFields fields;
    fields.frequency = channel.frequency;
    fields.mode = channel.mode;
    fields.filter = channel.filter;
    fields.clarifier = channel.clarifier;
    fields.switchA = channel.clarifierSwitchA ? 1 : 0;
    fields.switchB = channel.clarifierSwitchB ? 1 : 0;
    return fields;
}

bool DeviceExists(const std::string &path) {
    struct stat info {};
    return path.empty() || stat(path.c_str(), &info) == 0;
}

} // namespace

const char *LinkPhaseName(LinkPhase phase) {
    switch (phase) {
    case LinkPhase::Opening:
        return "opening";
    case LinkPhase::Downloading:
        return "downloading";
    case LinkPhase::Ready:
        return "ready";
    case LinkPhase::Lost:
        return "lost";
    case LinkPhase::Reopening:
        return "reopening";
    case LinkPhase::Closed:
        return "closed";
    }
    return "?";
}

const char *ReplyCodeName(ReplyCode code) {
    switch (code) {
    case ReplyCode::Ok:
        return "ok";
    case ReplyCode::InvalidArgument:
        return "invalid argument";
    case ReplyCode::NotAvailable:
        return "not available";
    case ReplyCode::LinkDown:
        return "link down";
    case ReplyCode::ShuttingDown:
        return "shutting down";
    }
    return "?";
}

std::string DescribeCommand(const Command &command) {
    struct Describe {
        std::string operator()(const SetFrequency &c) const {
            return "set frequency " + std::to_string(c.hertz);
        }
        std::string operator()(const SetMode &c) const {
            return "set mode " + std::to_string(c.mode) +
                   (c.filter ? " filter " + std::to_string(*c.filter) : "");
        }
        std::string operator()(const SetFilter &c) const {
            return "set filter " + std::to_string(c.filter);
        }
        std::string operator()(const SetClarifier &c) const {
            return "set clarifier " + std::to_string(c.offset);
        }
        std::string operator()(const SelectVfo &c) const {
            return "select VFO " + std::to_string(c.vfo);
        }
        std::string operator()(const MemoryWrite &c) const {
            return "memory write " + std::to_string(c.channel);
        }
        std::string operator()(const MemoryRead &c) const {
            return "memory read " + std::to_string(c.channel);
        }
        std::string operator()(const ReadSMeter &) const { return "read S-meter"; }
        std::string operator()(const Refresh &) const { return "refresh"; }
    };
    return std::visit(Describe{}, command);
}

// ---- Subscriptions and interest -------------------------------------------

struct RadioService::Subscription::Registry {
    uint64_t nextId = 1;
    std::map<uint64_t, Listener> listeners;
};

RadioService::Subscription::Subscription(std::weak_ptr<Registry> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

RadioService::Subscription::~Subscription() {
    if (auto registry = registry_.lock()) registry->listeners.erase(id_);
}

RadioService::Subscription::Subscription(Subscription &&other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
    other.registry_.reset();
}

RadioService::Subscription &RadioService::Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        if (auto registry = registry_.lock()) registry->listeners.erase(id_);
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.registry_.reset();
    }
    return *this;
}

struct RadioService::SMeterInterest::Counter {
    std::atomic<int> holders{0};
    std::function<void()> wake;
};

RadioService::SMeterInterest::SMeterInterest(std::shared_ptr<Counter> counter)
    : counter_(std::move(counter)) {
    ++counter_->holders;
    if (counter_->wake) counter_->wake();
}

RadioService::SMeterInterest::~SMeterInterest() {
    if (counter_) --counter_->holders;
}

RadioService::SMeterInterest::SMeterInterest(SMeterInterest &&other) noexcept
    : counter_(std::move(other.counter_)) {}

RadioService::SMeterInterest &
RadioService::SMeterInterest::operator=(SMeterInterest &&other) noexcept {
    if (this != &other) {
        if (counter_) --counter_->holders;
        counter_ = std::move(other.counter_);
    }
    return *this;
}

// ---- The worker ---------------------------------------------------------------

struct RadioService::Worker {
    struct Job {
        Command command;
        Callback callback;
    };

    Worker(RadioService &owner, std::unique_ptr<hostlib::DriverSession> driver,
           ServiceOptions settings)
        : service(owner), link(std::move(driver)), options(std::move(settings)) {}

    RadioService &service;
    std::unique_ptr<hostlib::DriverSession> link;
    const ServiceOptions options;
    // Handlers posted to the loop check this, so that none runs after the
    // service is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    // Worker-thread state.
    LinkPhase phase = LinkPhase::Opening;
    int selectedVfo = 0;
    Clock::time_point nextRefresh{};
    Clock::time_point nextSMeter{};
    Clock::time_point nextReopen{};
    bool reopenFailureLogged = false;
    // The FT-736R's driver starts every open at 0 Hz; what we last set.
    std::optional<VfoState> lastSet;

    void Enqueue(Job job) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        wakeUp.notify_one();
    }

    void Wake() { wakeUp.notify_one(); }

    void Post(std::function<void()> work) {
        boost::asio::post(service.io_, [weak = std::weak_ptr<int>(alive), work = std::move(work)] {
            if (weak.lock()) work();
        });
    }

    void Publish(std::function<void(RadioState &)> update, Change change) {
        Post([this, update = std::move(update), change] { service.Publish(update, change); });
    }

    void Answer(Callback callback, Reply reply) {
        if (!callback) return;
        Post([callback = std::move(callback), reply = std::move(reply)] { callback(reply); });
    }

    void SetPhase(LinkPhase next, uint32_t lastError = 0) {
        phase = next;
        const auto now = Clock::now();
        const bool ft990 = link->IsFt990();
        Publish(
            [next, now, lastError, ft990](RadioState &state) {
                state.phase = next;
                state.phaseSince = now;
                if (next == LinkPhase::Lost || next == LinkPhase::Closed) state.valuesStale = true;
                if (next == LinkPhase::Ready) state.valuesStale = false;
                if (next == LinkPhase::Downloading) {
                    state.downloadStarted = now;
                    state.downloadExpected =
                        ft990 ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                    hostlib::kFt990DownloadTime)
                              : 0ms;
                }
                if (lastError != 0) {
                    state.lastError = lastError;
                    state.lastErrorMeaning = hostlib::ErrorMeaning(lastError);
                }
            },
            {ChangeKind::Link, -1});
    }

    // Publishes everything the driver's caches hold.
    void PublishAll() {
        std::vector<VfoState> vfos;
        const RadioBounds bounds = link->Bounds();
        for (int vfo = 0; vfo < bounds.vfoCount; ++vfo)
            vfos.push_back(ToVfo(link->ReadVfo(vfo)));
        std::vector<MemoryChannel> memories;
        for (int channel = 0; channel < bounds.memoryChannels; ++channel)
            memories.push_back(ReadChannel(channel));
        const int current = link->SelectedVfo();
        Publish(
            [vfos = std::move(vfos), memories = std::move(memories), bounds,
             current](RadioState &state) {
                state.vfos = vfos;
                state.memories = memories;
                state.bounds = bounds;
                state.currentVfo = current;
                state.haveRecord = true;
            },
            {ChangeKind::Whole, -1});
    }

    void PublishCurrentVfo() {
        const int vfo = link->SelectedVfo();
        const VfoState values = ToVfo(link->ReadVfo(vfo));
        lastSet = values;
        Publish(
            [vfo, values](RadioState &state) {
                if (static_cast<size_t>(vfo) < state.vfos.size())
                    state.vfos[static_cast<size_t>(vfo)] = values;
            },
            {ChangeKind::Vfo, vfo});
    }

    MemoryChannel ReadChannel(int channel) {
        hostlib::ChannelFields fields;
        (void)link->ReadMemory(channel, &fields);
        return ToChannel(fields);
    }

    void Download(bool first) {
        SetPhase(LinkPhase::Downloading);
        link->Download(selectedVfo);
        if (!first) RestoreUndownloadable();
    }

    // Opens the port and downloads. Returns "" or the reason it failed.
    std::string OpenAndDownload(bool first) {
        SetPhase(first ? LinkPhase::Opening : LinkPhase::Reopening);
        const LinkPhase failed = first ? LinkPhase::Closed : LinkPhase::Lost;
        const hostlib::OpenResult opened = link->Open(options.port);
        if (!opened.opened) {
            const std::string why =
                "cannot open " + DeviceName() + ": KOVOpen failed with " + ErrorText(opened.error);
            SetPhase(failed, opened.error);
            return why;
        }
        Download(first);
        hostlib::RetryHooks hooks;
        hooks.reopening = [](const std::string &why) {
            Log("the status download is not plausible: " + why + "; reopening to try again");
        };
        hooks.download = [this, first] { Download(first); };
        const hostlib::DownloadVerdict verdict =
            link->TrustDownload([this] { return link->DownloadProblem(); }, hooks);
        switch (verdict.outcome) {
        case hostlib::DownloadVerdict::Outcome::Trusted:
            break;
        case hostlib::DownloadVerdict::Outcome::ReopenFailed:
            SetPhase(failed, verdict.openError);
            return "cannot reopen " + DeviceName() +
                   " after an implausible download: " + ErrorText(verdict.openError);
        case hostlib::DownloadVerdict::Outcome::Distrusted:
            Log("the status download is not plausible: " + verdict.why);
            SetPhase(failed);
            return "the radio's status download was not plausible twice";
        }
        PublishAll();
        SetPhase(LinkPhase::Ready);
        ScheduleIdleWork();
        return {};
    }

    // The FT-736R cannot tell its frequency and mode; after a reopen its
    // driver says 0 Hz. The radio kept what we set, so set it again and the
    // driver's cache agrees with the radio.
    void RestoreUndownloadable() {
        if (link->IsFt990() || !lastSet || lastSet->frequency == 0) return;
        (void)link->SetItem(ITEM_FREQUENCY, lastSet->frequency);
        (void)link->SetItem(ITEM_MODE, lastSet->mode);
        Log("set the FT-736R to its last frequency and mode again: " +
            std::to_string(lastSet->frequency) + " Hz, mode " + std::to_string(lastSet->mode));
    }

    std::string DeviceName() const {
        return options.device.empty() ? "COM" + std::to_string(options.port) : options.device;
    }

    void ScheduleIdleWork() {
        const auto now = Clock::now();
        nextRefresh = now + options.refreshEvery;
        nextSMeter = now;
    }

    void MarkLost(const std::string &why) {
        Log("radio link lost: " + why);
        const hostlib::CloseResult closed = link->Close();
        SetPhase(LinkPhase::Lost, closed.error);
        nextReopen = Clock::now();
        reopenFailureLogged = false;
    }

    // True when the line is still there; otherwise marks it lost.
    bool CheckLine() {
        std::string why;
        if (link->LineAlive(options.device, &why)) return true;
        MarkLost(why);
        return false;
    }

    void TryReopen() {
        // Look again a little later either way: a missing device must not
        // make the worker spin.
        if (!DeviceExists(options.device)) {
            nextReopen = Clock::now() + kDeviceLookPeriod;
            return;
        }
        const std::string problem = OpenAndDownload(false);
        if (problem.empty()) {
            Log("radio link back on " + DeviceName());
        } else if (!reopenFailureLogged) {
            Log(problem + "; trying again every second");
            reopenFailureLogged = true;
        }
        nextReopen = Clock::now() + kReopenPeriod;
    }

    void ReadAndPublishSMeter(Reply *reply) {
        const hostlib::SMeterReading reading = link->ReadSMeter();
        SMeterState meter;
        meter.valid = true;
        meter.reading = reading.reading;
        meter.raw = reading.raw;
        meter.dbOverS9 = options.readingToDb ? options.readingToDb(reading.reading) : 0.0;
        meter.at = std::chrono::system_clock::now();
        if (reply != nullptr) reply->smeter = meter;
        Publish([meter](RadioState &state) { state.smeter = meter; }, {ChangeKind::SMeter, -1});
    }

    Reply Execute(const Command &command) {
        if (std::holds_alternative<Refresh>(command)) {
            if (phase == LinkPhase::Ready) {
                Log("refresh: reopening " + DeviceName());
                link->Close();
            }
            const std::string problem = OpenAndDownload(false);
            if (!problem.empty()) {
                Log(problem);
                return Reply::Error(ReplyCode::LinkDown, problem);
            }
            return {};
        }
        if (phase != LinkPhase::Ready)
            return Reply::Error(ReplyCode::LinkDown,
                                "the radio link is " + std::string(LinkPhaseName(phase)));
        Reply reply;
        if (const auto *set = std::get_if<SetFrequency>(&command)) {
            (void)link->SetItem(ITEM_FREQUENCY, static_cast<int32_t>(set->hertz));
            PublishCurrentVfo();
        } else if (const auto *mode = std::get_if<SetMode>(&command)) {
            (void)link->SetItem(ITEM_MODE, mode->mode);
            if (mode->filter) (void)link->SetItem(ITEM_FILTER, *mode->filter);
            PublishCurrentVfo();
        } else if (const auto *filter = std::get_if<SetFilter>(&command)) {
            (void)link->SetItem(ITEM_FILTER, filter->filter);
            PublishCurrentVfo();
        } else if (const auto *clarifier = std::get_if<SetClarifier>(&command)) {
            (void)link->SetItem(ITEM_CLARIFIER_A, clarifier->offset);
            PublishCurrentVfo();
        } else if (const auto *select = std::get_if<SelectVfo>(&command)) {
            link->SelectVfo(select->vfo);
            selectedVfo = select->vfo;
            const int vfo = select->vfo;
            Publish([vfo](RadioState &state) { state.currentVfo = vfo; },
                    {ChangeKind::SelectedVfo, vfo});
        } else if (const auto *write = std::get_if<MemoryWrite>(&command)) {
            MemoryChannel values;
            if (write->values) {
                values = *write->values;
            } else {
                const VfoState vfo = ToVfo(link->ReadVfo(link->SelectedVfo()));
                values = {vfo.frequency,        vfo.mode,
                          vfo.filter,           vfo.clarifier,
                          vfo.clarifierSwitchA, vfo.clarifierSwitchB};
            }
            (void)link->WriteMemory(write->channel, ToFields(values));
            PublishChannel(write->channel, &reply);
        } else if (const auto *read = std::get_if<MemoryRead>(&command)) {
            PublishChannel(read->channel, &reply);
        } else if (std::holds_alternative<ReadSMeter>(command)) {
            ReadAndPublishSMeter(&reply);
        }
        if (!CheckLine())
            return Reply::Error(ReplyCode::LinkDown, "the radio link was lost during the command");
        return reply;
    }

    void PublishChannel(int channel, Reply *reply) {
        const MemoryChannel values = ReadChannel(channel);
        reply->channel = values;
        Publish(
            [channel, values](RadioState &state) {
                if (static_cast<size_t>(channel) < state.memories.size())
                    state.memories[static_cast<size_t>(channel)] = values;
            },
            {ChangeKind::Memory, channel});
    }

    // Work between commands: the line's health, reopening, the S-meter poll,
    // the periodic refresh.
    void IdleWork(int smeterHolders) {
        const auto now = Clock::now();
        if (phase == LinkPhase::Lost) {
            if (now >= nextReopen) TryReopen();
            return;
        }
        if (phase != LinkPhase::Ready || !CheckLine()) return;
        if (smeterHolders > 0 && now >= nextSMeter) {
            ReadAndPublishSMeter(nullptr);
            nextSMeter = now + options.smeterPeriod;
            CheckLine();
        }
        if (options.refreshEvery.count() > 0 && phase == LinkPhase::Ready && now >= nextRefresh) {
            Log("periodic refresh: reopening " + DeviceName());
            link->Close();
            const std::string problem = OpenAndDownload(false);
            if (!problem.empty()) Log(problem);
            nextReopen = Clock::now() + kReopenPeriod;
        }
    }

    Clock::time_point NextDeadline(int smeterHolders) const {
        auto deadline = Clock::now() + options.lineCheckPeriod;
        if (phase == LinkPhase::Ready && smeterHolders > 0)
            deadline = std::min(deadline, nextSMeter);
        if (phase == LinkPhase::Ready && options.refreshEvery.count() > 0)
            deadline = std::min(deadline, nextRefresh);
        if (phase == LinkPhase::Lost) deadline = std::min(deadline, nextReopen);
        return deadline;
    }

    void Run(std::function<void(const Reply &)> firstOpen) {
        const std::string problem = OpenAndDownload(true);
        Reply opened;
        if (!problem.empty())
            opened = Reply::Error(ReplyCode::LinkDown, problem);
        else
            Log("serving " + link->RadioName() + " on " + DeviceName());
        if (firstOpen) Answer(std::move(firstOpen), opened);

        const auto &counter = *service.interest_;
        for (;;) {
            std::optional<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!stopping && jobs.empty())
                    wakeUp.wait_until(lock, NextDeadline(counter.holders.load()),
                                      [this] { return stopping || !jobs.empty(); });
                if (stopping) break;
                if (!jobs.empty()) {
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
            }
            if (job) {
                Answer(std::move(job->callback), Execute(job->command));
                continue;
            }
            IdleWork(counter.holders.load());
        }
        Shutdown();
    }

    void Shutdown() {
        if (link->IsOpen()) {
            const hostlib::CloseResult closed = link->Close();
            Log(closed.closed ? "closed " + DeviceName()
                              : "closing " + DeviceName() + " failed: " + ErrorText(closed.error));
        }
        std::deque<Job> left;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            left.swap(jobs);
        }
        for (Job &job : left)
            Answer(std::move(job.callback),
                   Reply::Error(ReplyCode::ShuttingDown, "kovd is shutting down"));
        SetPhase(LinkPhase::Closed);
    }
};

// ---- The service ------------------------------------------------------------

RadioService::RadioService(boost::asio::io_context &io,
                           std::unique_ptr<hostlib::DriverSession> link, ServiceOptions options)
    : io_(io), registry_(std::make_shared<Subscription::Registry>()),
      interest_(std::make_shared<SMeterInterest::Counter>()) {
    state_.moduleName = link->ModuleName();
    state_.radioName = link->RadioName();
    state_.device = options.device.empty() ? "COM" + std::to_string(options.port) : options.device;
    state_.names = link->Names();
    state_.phaseSince = Clock::now();
    worker_ = std::make_unique<Worker>(*this, std::move(link), std::move(options));
    interest_->wake = [worker = worker_.get()] { worker->Wake(); };
}

RadioService::~RadioService() {
    Stop();
    interest_->wake = nullptr;
}

void RadioService::Start(std::function<void(const Reply &)> firstOpen) {
    if (worker_->thread.joinable()) return;
    worker_->thread = std::thread(
        [this, firstOpen = std::move(firstOpen)]() mutable { worker_->Run(std::move(firstOpen)); });
}

void RadioService::Stop() {
    if (!worker_->thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wakeUp.notify_one();
    worker_->thread.join();
}

RadioService::Subscription RadioService::Subscribe(Listener listener) {
    const uint64_t id = registry_->nextId++;
    registry_->listeners.emplace(id, std::move(listener));
    return Subscription(registry_, id);
}

RadioService::SMeterInterest RadioService::WatchSMeter() { return SMeterInterest(interest_); }

void RadioService::Publish(std::function<void(RadioState &)> update, Change change) {
    update(state_);
    ++state_.version;
    // A listener may drop its own or another subscription while we call.
    std::vector<uint64_t> ids;
    for (const auto &entry : registry_->listeners)
        ids.push_back(entry.first);
    for (uint64_t id : ids) {
        const auto found = registry_->listeners.find(id);
        if (found == registry_->listeners.end()) continue;
        const Listener listener = found->second;
        listener(state_, change);
    }
}

std::optional<Reply> RadioService::Validate(const Command &command) const {
    const RadioBounds &bounds = state_.bounds;
    auto invalid = [](std::string message) {
        return Reply::Error(ReplyCode::InvalidArgument, std::move(message));
    };
    auto missing = [](std::string message) {
        return Reply::Error(ReplyCode::NotAvailable, std::move(message));
    };
    if (state_.phase == LinkPhase::Closed)
        return Reply::Error(ReplyCode::ShuttingDown, "the radio link is closed");
    if (std::holds_alternative<Refresh>(command)) return std::nullopt;
    if (state_.phase == LinkPhase::Lost || state_.valuesStale)
        return Reply::Error(ReplyCode::LinkDown, "the radio link is lost");
    if (!state_.haveRecord)
        return Reply::Error(ReplyCode::LinkDown, "the radio link is not open yet");
    auto channelProblem = [&](int channel) -> std::optional<Reply> {
        if (bounds.memoryChannels == 0) return missing("this radio has no memory channels");
        if (channel < 0 || channel >= bounds.memoryChannels)
            return invalid("memory channel " + std::to_string(channel) + " is not 0.." +
                           std::to_string(bounds.memoryChannels - 1));
        return std::nullopt;
    };
    auto range = [&](const char *what, int64_t value, int64_t low,
                     int64_t high) -> std::optional<Reply> {
        if (value >= low && value <= high) return std::nullopt;
        return invalid(std::string(what) + " " + std::to_string(value) + " is outside " +
                       std::to_string(low) + ".." + std::to_string(high));
    };
    auto modeProblem = [&](int32_t mode) { return range("mode", mode, 0, bounds.modeCount - 1); };
    auto filterProblem = [&](int32_t filter) -> std::optional<Reply> {
        if (bounds.filterCount == 0) return missing("this radio has no filter choice");
        return range("filter", filter, 0, bounds.filterCount - 1);
    };
    auto clarifierProblem = [&](int32_t offset) -> std::optional<Reply> {
        if (!bounds.hasClarifier) return missing("this radio has no clarifier");
        return range("clarifier offset", offset, bounds.clarifierLow, bounds.clarifierHigh);
    };

    if (const auto *set = std::get_if<SetFrequency>(&command))
        return range("frequency", set->hertz, bounds.frequencyLow, bounds.frequencyHigh);
    if (const auto *mode = std::get_if<SetMode>(&command)) {
        if (auto problem = modeProblem(mode->mode)) return problem;
        if (mode->filter) return filterProblem(*mode->filter);
        return std::nullopt;
    }
    if (const auto *filter = std::get_if<SetFilter>(&command)) return filterProblem(filter->filter);
    if (const auto *clarifier = std::get_if<SetClarifier>(&command))
        return clarifierProblem(clarifier->offset);
    if (const auto *select = std::get_if<SelectVfo>(&command)) {
        if (bounds.vfoCount < 2 && select->vfo != 0) return missing("this radio has one VFO");
        return range("VFO", select->vfo, 0, bounds.vfoCount - 1);
    }
    if (const auto *write = std::get_if<MemoryWrite>(&command)) {
        if (auto problem = channelProblem(write->channel)) return problem;
        if (!write->values) return std::nullopt;
        const MemoryChannel &values = *write->values;
        if (auto problem =
                range("frequency", values.frequency, bounds.frequencyLow, bounds.frequencyHigh))
            return problem;
        if (auto problem = modeProblem(values.mode)) return problem;
        if (auto problem = filterProblem(values.filter)) return problem;
        return clarifierProblem(values.clarifier);
    }
    if (const auto *read = std::get_if<MemoryRead>(&command)) return channelProblem(read->channel);
    return std::nullopt;
}

void RadioService::Submit(Command command, Callback callback) {
    if (auto problem = Validate(command)) {
        boost::asio::post(io_, [callback = std::move(callback), reply = std::move(*problem)] {
            if (callback) callback(reply);
        });
        return;
    }
    worker_->Enqueue({std::move(command), std::move(callback)});
}

} // namespace kovd
