#include "tools/kovd/radio_service.h"

#include <atomic>
#include <map>

#include <boost/asio/post.hpp>

#include <boost/asio/steady_timer.hpp>

#include "tools/kovd/frequency_step.h"
#include "tools/kovd/radio_vfo.h"

namespace kovd {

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

// ---- The service ------------------------------------------------------------

namespace {

// The split's transmit mode and filter against the record's bounds (its
// frequency is held to the radio's bands with the other frequencies).
std::optional<Reply> SplitProblem(const SetSplitValues &split, const RadioBounds &bounds) {
    auto invalid = [](const std::string &what, int64_t value, int64_t low, int64_t high) {
        return Reply::Error(ReplyCode::InvalidArgument, what + " " + std::to_string(value) +
                                                            " is outside " + std::to_string(low) +
                                                            ".." + std::to_string(high));
    };
    if (split.mode && (*split.mode < 0 || *split.mode >= bounds.modeCount))
        return invalid("mode", *split.mode, 0, bounds.modeCount - 1);
    if (split.filter && (*split.filter < 0 || *split.filter >= bounds.filterCount))
        return invalid("filter", *split.filter, 0, bounds.filterCount - 1);
    return std::nullopt;
}

} // namespace

RadioService::RadioService(boost::asio::io_context &io,
                           std::unique_ptr<hostlib::DriverSession> session, ServiceOptions options)
    : io_(io), registry_(std::make_shared<Subscription::Registry>()),
      interest_(std::make_shared<SMeterInterest::Counter>()), expiry_(io) {
    state_.moduleName = session->ModuleName();
    state_.radioName = session->RadioName();
    state_.device = options.device.empty() ? "COM" + std::to_string(options.port) : options.device;
    state_.names = session->Names();
    state_.radioVfo = options.radioVfo;
    state_.currentVfo = options.radioVfo;
    state_.phaseSince = std::chrono::steady_clock::now();
    WorkerOutlet &outlet = *this;
    worker_ = std::make_unique<RadioWorker>(std::move(session), outlet, std::move(options),
                                            interest_->holders);
    interest_->wake = [worker = worker_.get()] { worker->Wake(); };
}

struct RadioService::Waiter {
    explicit Waiter(boost::asio::io_context &io) : timer(io) {}
    std::function<bool(const RadioState &)> until;
    std::function<void()> then;
    boost::asio::steady_timer timer;
};

RadioService::~RadioService() {
    Stop();
    expiry_.cancel();
    interest_->wake = nullptr;
    for (auto &entry : waiters_)
        entry.second->timer.cancel();
}

void RadioService::Start(Callback firstOpen) { worker_->Start(std::move(firstOpen)); }

bool RadioService::Stop(std::chrono::milliseconds bound) { return worker_->Stop(bound); }

RadioService::Subscription RadioService::Subscribe(Listener listener) {
    const uint64_t id = registry_->nextId++;
    registry_->listeners.emplace(id, std::move(listener));
    return Subscription(registry_, id);
}

RadioService::SMeterInterest RadioService::WatchSMeter() { return SMeterInterest(interest_); }

void RadioService::Await(std::function<bool(const RadioState &)> until,
                         std::chrono::milliseconds limit, std::function<void()> then) {
    if (until(state_)) return then();
    const uint64_t id = nextWaiter_++;
    auto waiter = std::make_shared<Waiter>(io_);
    waiter->until = std::move(until);
    waiter->then = std::move(then);
    waiter->timer.expires_after(limit);
    waiter->timer.async_wait(
        [this, id, weak = std::weak_ptr<int>(alive_)](boost::system::error_code error) {
            if (error || !weak.lock()) return;
            const auto found = waiters_.find(id);
            if (found == waiters_.end()) return;
            const std::shared_ptr<Waiter> due = found->second;
            waiters_.erase(found);
            due->then();
        });
    waiters_.emplace(id, std::move(waiter));
}

// After a change: those whose condition now holds go on, in the order they
// came.
void RadioService::WakeWaiters() {
    std::vector<std::shared_ptr<Waiter>> ready;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (!it->second->until(state_)) {
            ++it;
            continue;
        }
        it->second->timer.cancel();
        ready.push_back(it->second);
        it = waiters_.erase(it);
    }
    for (const auto &waiter : ready)
        waiter->then();
}

void RadioService::Post(std::function<void()> work) {
    boost::asio::post(io_, [weak = std::weak_ptr<int>(alive_), work = std::move(work)] {
        if (weak.lock()) work();
    });
}

void RadioService::Publish(std::function<void(RadioState &)> update, Change change) {
    Post([this, update = std::move(update), change] { Apply(update, change); });
}

void RadioService::Answer(Callback callback, Reply reply) {
    if (!callback) return;
    Post([callback = std::move(callback), reply = std::move(reply)] { callback(reply); });
}

void RadioService::Apply(const std::function<void(RadioState &)> &update, Change change) {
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
    WakeWaiters();
}

// Whether the link's phase lets the command through at all.
std::optional<Reply> RadioService::PhaseProblem(const Command &command) const {
    if (state_.phase == LinkPhase::Closed)
        return Reply::Error(ReplyCode::ShuttingDown, "the radio link is closed");
    // The worker decides on keying; a release is never refused.
    if (std::holds_alternative<Refresh>(command) || std::holds_alternative<SetPtt>(command) ||
        std::holds_alternative<ClientGone>(command))
        return Reply{};
    if (state_.phase == LinkPhase::NoAnswer)
        return Reply::Error(ReplyCode::LinkDown, NotReadyText(state_.phase));
    if (state_.phase == LinkPhase::Lost || state_.valuesStale)
        return Reply::Error(ReplyCode::LinkDown, "the radio link is lost");
    if (!state_.haveRecord)
        return Reply::Error(ReplyCode::LinkDown, "the radio link is not open yet");
    return std::nullopt;
}

std::optional<Reply> RadioService::Validate(const Command &command) const {
    const RadioBounds &bounds = state_.bounds;
    auto invalid = [](std::string message) {
        return Reply::Error(ReplyCode::InvalidArgument, std::move(message));
    };
    auto missing = [](std::string message) {
        return Reply::Error(ReplyCode::NotAvailable, std::move(message));
    };
    // Before the phase: a key on split is let through unchecked below.
    if (auto problem = RadioVfoProblem(command, state_)) return problem;
    if (auto phase = PhaseProblem(command)) return phase; // Ok: let through unchecked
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

    // Frequencies are held to the radio's bands in PutOnSteps.
    if (const auto *split = std::get_if<SetSplitValues>(&command))
        return SplitProblem(*split, bounds);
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
        const Channel &values = *write->values;
        if (auto problem = modeProblem(values.mode)) return problem;
        if (auto problem = filterProblem(values.filter)) return problem;
        return clarifierProblem(values.clarifier);
    }
    if (const auto *read = std::get_if<MemoryRead>(&command)) return channelProblem(read->channel);
    if (const auto *recall = std::get_if<MemoryRecall>(&command))
        return channelProblem(recall->channel);
    return std::nullopt;
}

// Always asked of the worker, behind the client's own commands: a key it
// sent just before it went may not have reached the state yet.
void RadioService::ClientLeft(uint64_t client) { Submit(ClientGone{client}, {}); }

// A frequency is sent as the radio will hold it, within its bands, or not
// at all.
std::optional<Reply> RadioService::PutOnSteps(Command &command) const {
    const RadioBounds &bounds = state_.bounds;
    const std::vector<TuningBand> bands =
        TuningBands(state_.moduleName, bounds.frequencyLow, bounds.frequencyHigh);
    auto hold = [&](auto &hertz, FrequencyUse use) -> std::optional<Reply> {
        const HeldFrequency held = HoldFrequency(hertz, bands, use);
        if (!held.hertz) return Reply::Error(ReplyCode::InvalidArgument, held.refusal);
        hertz = *held.hertz;
        return std::nullopt;
    };
    if (auto *set = std::get_if<SetFrequency>(&command))
        return hold(set->hertz, FrequencyUse::Tune);
    auto *split = std::get_if<SetSplitValues>(&command);
    if (split != nullptr && split->hertz) return hold(*split->hertz, FrequencyUse::Tune);
    auto *write = std::get_if<MemoryWrite>(&command);
    if (write != nullptr && write->values)
        return hold(write->values->frequency, FrequencyUse::Store);
    return std::nullopt;
}

void RadioService::Submit(Command command, Callback callback, uint64_t client) {
    if (const auto *ptt = std::get_if<SetPtt>(&command); ptt != nullptr && client == 0)
        client = ptt->client;
    auto problem = Validate(command);
    // Checked against the record's bounds: put on the radio's steps too.
    if (!problem) problem = PutOnSteps(command);
    if (problem && !problem->Ok()) {
        boost::asio::post(io_, [callback = std::move(callback), reply = std::move(*problem)] {
            if (callback) callback(reply);
        });
        return;
    }
    worker_->Enqueue(std::move(command), std::move(callback), client);
    ExpireDue();
}

void RadioService::ExpireDue() {
    const auto next = worker_->ExpireDue();
    if (next == std::chrono::steady_clock::time_point::max() || next >= expiryAt_) return;
    expiryAt_ = next;
    expiry_.expires_at(next);
    expiry_.async_wait([this, weak = std::weak_ptr<int>(alive_)](boost::system::error_code error) {
        if (error || !weak.lock()) return;
        expiryAt_ = std::chrono::steady_clock::time_point::max();
        ExpireDue();
    });
}

} // namespace kovd
