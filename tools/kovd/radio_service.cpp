/*
 * Holds the RadioState that listeners and waiters see, and passes commands on to a RadioWorker.
 * Submit checks a command against that state and queues it; the worker's updates and answers
 * return through Post, which runs them on the io_context. There Apply changes the state, tells the
 * listeners and then lets go the waiters whose condition holds. The state, the listeners and the
 * waiters have no lock here, so whatever touches them belongs on the thread that runs the
 * io_context. Handles and queued work may outlive the service, hence the weak pointers.
 */
#include "tools/kovd/radio_service.h"

#include <atomic>
#include <map>

#include <boost/asio/post.hpp>

#include <boost/asio/steady_timer.hpp>

#include "tools/kovd/command_rules.h"

namespace kovd {

// ---- Subscriptions and interest -------------------------------------------

struct RadioService::Subscription::Registry {
    // Ids only rise, so the map's order is the order of subscribing, and an id in a stale list
    // cannot name a newer listener.
    uint64_t nextId = 1;
    std::map<uint64_t, Listener> listeners;
};

RadioService::Subscription::Subscription(std::weak_ptr<Registry> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

// The registry goes with the service; a subscription that outlives it, or was moved from, finds
// nothing to lock and does nothing.
RadioService::Subscription::~Subscription() {
    if (auto registry = registry_.lock()) registry->listeners.erase(id_);
}

RadioService::Subscription::Subscription(Subscription &&other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
    other.registry_.reset();
}

RadioService::Subscription &RadioService::Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        // The subscription held until now ends here, or its listener would stay with no handle
        // left to remove it.
        if (auto registry = registry_.lock()) registry->listeners.erase(id_);
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.registry_.reset();
    }
    return *this;
}

struct RadioService::SMeterInterest::Counter {
    // Atomic because the worker is given a reference to this count while handles change it.
    std::atomic<int> holders{0};
    std::function<void()> wake;
};

RadioService::SMeterInterest::SMeterInterest(std::shared_ptr<Counter> counter)
    : counter_(std::move(counter)) {
    // Counted before the wake, so that a worker woken by it already finds this holder.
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
        // The count follows the handles: with two holders, assigning one to the other leaves one.
        if (counter_) --counter_->holders;
        counter_ = std::move(other.counter_);
    }
    return *this;
}

// ---- The service ------------------------------------------------------------

RadioService::RadioService(boost::asio::io_context &io,
                           std::unique_ptr<hostlib::DriverSession> session, ServiceOptions options)
    : io_(io), registry_(std::make_shared<Subscription::Registry>()),
      interest_(std::make_shared<SMeterInterest::Counter>()), expiry_(io) {
    // The names are read now because the session is moved into the worker below.
    state_.moduleName = session->ModuleName();
    state_.radioName = session->RadioName();
    // Without a device name, port 3 shows as "COM3".
    state_.device = options.device.empty() ? "COM" + std::to_string(options.port) : options.device;
    state_.names = session->Names();
    // Known from the start: a key asked before the worker runs is not told
    // there is no line.
    if (options.transmit.line)
        state_.transmit.line = ptt::Describe(options.transmit.line->Setting());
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
    // A handle that outlives the service keeps the counter, and its wake would call a worker that
    // is gone.
    interest_->wake = nullptr;
    // Waiters still pending are dropped; their continuation is never called.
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

size_t RadioService::ListenerCount() const { return registry_->listeners.size(); }

RadioService::SMeterInterest RadioService::WatchSMeter() { return SMeterInterest(interest_); }

int RadioService::SMeterWatchers() const { return interest_->holders.load(); }

void RadioService::Await(std::function<bool(const RadioState &)> until,
                         std::chrono::milliseconds limit, std::function<void()> then) {
    // May run the continuation before Await returns. It also runs when the limit passes, without
    // being told which, so it has to look at the state itself.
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
            // Cancelling cannot recall a handler already queued; a waiter that WakeWaiters has
            // taken is no longer in the map.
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
    // Taken out first and called afterwards, because a continuation may call Await and change the
    // map.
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
    // A listener added during this round is not in the list and first hears of the next change.
    for (const auto &entry : registry_->listeners)
        ids.push_back(entry.first);
    for (uint64_t id : ids) {
        const auto found = registry_->listeners.find(id);
        if (found == registry_->listeners.end()) continue;
        // Copied, since a listener that drops its own subscription would destroy the function
        // while it runs.
        const Listener listener = found->second;
        listener(state_, change);
    }
    WakeWaiters();
}

// Always asked of the worker, behind the client's own commands: a key it
// sent just before it went may not have reached the state yet.
void RadioService::ClientLeft(uint64_t client) { Submit(ClientGone{client}, {}); }

void RadioService::Submit(Command command, Callback callback, uint64_t client) {
    // Client 0 stands for none given; a SetPtt then supplies its own.
    if (const auto *ptt = std::get_if<SetPtt>(&command); ptt != nullptr && client == 0)
        client = ptt->client;
    auto problem = CheckCommand(command, state_);
    if (problem && !problem->Ok()) {
        // Posted so that the callback never runs inside Submit. Unlike Answer, it does not depend
        // on the service still being there.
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
    // The timer is only ever moved earlier. Armed for second 5 with the next expiry at 8, it
    // stays, fires at 5, asks again and is then armed for 8.
    if (next == std::chrono::steady_clock::time_point::max() || next >= expiryAt_) return;
    expiryAt_ = next;
    // This cancels the earlier wait, whose handler sees the error and leaves expiryAt_ alone.
    expiry_.expires_at(next);
    expiry_.async_wait([this, weak = std::weak_ptr<int>(alive_)](boost::system::error_code error) {
        if (error || !weak.lock()) return;
        // Cleared before asking again, or every later time would look already covered and no timer
        // would be set.
        expiryAt_ = std::chrono::steady_clock::time_point::max();
        ExpireDue();
    });
}

} // namespace kovd
