// kovd's core: what it knows of the radio (the RadioState, kept on the loop
// thread), the commands of every front door, checked against the record's
// bounds before they are queued, and the change feed. The worker
// (radio_worker.h) alone calls the driver module, and its link keeper
// (link_keeper.h) keeps the line.
//
// Threads: everything public is called on the io_context's thread (the
// loop thread), and every callback and listener runs there.
#ifndef KOVD_RADIO_SERVICE_H
#define KOVD_RADIO_SERVICE_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/hostlib/driver_session.h"
#include "tools/kovd/radio_state.h"
#include "tools/kovd/radio_worker.h"

namespace kovd {

class RadioService final : private WorkerOutlet {
public:
    using Callback = kovd::Callback;
    using Listener = std::function<void(const RadioState &, const Change &)>;

    // Takes the bound module; the worker starts with Start().
    RadioService(boost::asio::io_context &io, std::unique_ptr<hostlib::DriverSession> session,
                 ServiceOptions options);
    ~RadioService(); // stops the worker and closes the port
    RadioService(const RadioService &) = delete;
    RadioService &operator=(const RadioService &) = delete;

    // Starts the worker, which opens the port (and downloads the FT-990's
    // status). `firstOpen` runs once on the loop thread when the first
    // open has ended: ok, or the reason it failed.
    void Start(std::function<void(const Reply &)> firstOpen = {});

    // Closes the port with KOVClose and ends the worker; waits for a
    // command under way to finish, for at most `bound`. Idempotent. False
    // when the worker is still held by the driver (a status download) after
    // the bound: the PTT line has then been put to not keyed, and the port
    // is left for the process's end to close.
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds::max());

    // The current state, read without queueing.
    const RadioState &State() const { return state_; }

    // Holds the command to the core's rules (command_rules.h) and queues it for
    // the worker, asked now by `client` (0: no client's session; a SetPtt
    // names its own). The callback runs on the loop thread, exactly once:
    // with the reply, or a refusal when the command could not be carried
    // out within its wait bound or its client has gone.
    void Submit(Command command, Callback callback, uint64_t client = 0);

    // Runs `then` on the loop thread once `until` holds of the state (at
    // once when it holds now), or when `limit` has passed, whichever comes
    // first; `then` looks at the state again itself. Exactly once, unless
    // the service ends first.
    void Await(std::function<bool(const RadioState &)> until, std::chrono::milliseconds limit,
               std::function<void()> then);
    // Each client of either door gets an id; its PTT commands carry it, and
    // its going releases a transmitter it keyed.
    uint64_t NewClientId() { return ++lastClientId_; }
    void ClientLeft(uint64_t client);

    // Listeners run on the loop thread after every change, in the order
    // they subscribed. Dropping the subscription ends it.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

    private:
        friend class RadioService;
        struct Registry;
        Subscription(std::weak_ptr<Registry> registry, uint64_t id);
        std::weak_ptr<Registry> registry_;
        uint64_t id_ = 0;
    };
    [[nodiscard]] Subscription Subscribe(Listener listener);
    size_t ListenerCount() const;

    // While at least one interest is held, the worker reads the S-meter
    // every smeterPeriod between commands.
    class SMeterInterest {
    public:
        SMeterInterest() = default;
        ~SMeterInterest();
        SMeterInterest(SMeterInterest &&other) noexcept;
        SMeterInterest &operator=(SMeterInterest &&other) noexcept;
        SMeterInterest(const SMeterInterest &) = delete;
        SMeterInterest &operator=(const SMeterInterest &) = delete;

    private:
        friend class RadioService;
        struct Counter;
        explicit SMeterInterest(std::shared_ptr<Counter> counter);
        std::shared_ptr<Counter> counter_;
    };
    [[nodiscard]] SMeterInterest WatchSMeter();
    int SMeterWatchers() const;

private:
    // What the worker learned and answered, posted to the loop thread.
    void Publish(std::function<void(RadioState &)> update, Change change) override;
    void Answer(Callback callback, Reply reply) override;
    void Post(std::function<void()> work);
    // On the loop thread: the update, then every listener.
    void Apply(const std::function<void(RadioState &)> &update, Change change);
    void WakeWaiters();
    // Refuses the commands past their wait bound, and sets the timer for the
    // next.
    void ExpireDue();

    struct Waiter;

    boost::asio::io_context &io_;
    RadioState state_;
    std::shared_ptr<Subscription::Registry> registry_;
    std::shared_ptr<SMeterInterest::Counter> interest_;
    // Handlers posted to the loop check this, so that none runs after the
    // service is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::map<uint64_t, std::shared_ptr<Waiter>> waiters_;
    uint64_t nextWaiter_ = 1;
    std::unique_ptr<RadioWorker> worker_;
    boost::asio::steady_timer expiry_;
    std::chrono::steady_clock::time_point expiryAt_ = std::chrono::steady_clock::time_point::max();
    uint64_t lastClientId_ = 0;
};

} // namespace kovd

#endif
