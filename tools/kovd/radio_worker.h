// kovd's worker: the one thread that calls the driver. It takes the core's
// commands from a queue one at a time, answers each, and between them keeps
// the line (through the link keeper) and polls the S-meter for whoever
// watches it. While a refresh holds the radio, a set is answered at once
// and reaches the radio right after the download; an S-meter request gets
// the last reading taken before it, when that was recent.
#ifndef KOVD_RADIO_WORKER_H
#define KOVD_RADIO_WORKER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/hostlib/driver_session.h"
#include "tools/kovd/link_keeper.h"
#include "tools/kovd/radio_state.h"
#include "tools/kovd/transmitter.h"

namespace kovd {

struct ServiceOptions {
    std::string device; // serial device; empty: COM<port> as the platform layer names it
    int port = 1;       // COM number handed to KOVOpen
    // Reopen and download again this often between commands (0: never).
    std::chrono::seconds refreshEvery{0};
    // S-meter polling period while someone holds an SMeterInterest.
    std::chrono::milliseconds smeterPeriod{150};
    // How often the worker looks at the line while idle when the line has no
    // descriptor to wait on (a driver session of a test); a module's line
    // wakes the worker by its own hang-up.
    std::chrono::milliseconds lineCheckPeriod{200};
    // Module reading (0..200) -> dB relative to S9.
    std::function<double(float)> readingToDb;
    // The device's lock, taken at start-up on lockPath, kept on the device
    // opened (see LinkOptions).
    std::shared_ptr<hostlib::DeviceLock> lock;
    std::string lockPath;
    // The module's bounds, when the device could not be opened at start.
    std::optional<hostlib::RecordBounds> knownBounds;
    // The PTT line (--ptt) and the limit of one transmission.
    TransmitOptions transmit;
};

using Callback = std::function<void(const Reply &)>;

// An S-meter reading no older than this when a refresh begins answers the
// S-meter requests that come during it.
constexpr std::chrono::seconds kSMeterRecentAtRefresh{5};

// Where the worker's findings and answers go: to the core, on its loop
// thread.
class WorkerOutlet : public StateSink {
public:
    virtual void Answer(Callback callback, Reply reply) = 0;
};

class RadioWorker {
public:
    // `smeterHolders` counts those who watch the S-meter.
    RadioWorker(std::unique_ptr<hostlib::DriverSession> session, WorkerOutlet &outlet,
                ServiceOptions options, const std::atomic<int> &smeterHolders);
    ~RadioWorker();
    RadioWorker(const RadioWorker &) = delete;
    RadioWorker &operator=(const RadioWorker &) = delete;

    // Starts the thread, which opens the port first; `firstOpen` is answered
    // when that open has ended.
    void Start(Callback firstOpen);
    // Ends the thread after the command under way, closes the port and
    // answers what is left in the queue. Idempotent.
    void Stop();

    void Enqueue(Command command, Callback callback);
    // Looks at the S-meter's watchers again.
    void Wake();

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Command command;
        Callback callback;
        bool answered = false; // a set answered during a refresh
    };

    void Run(Callback firstOpen);
    bool NextJob(std::optional<Job> *job);
    Reply Execute(const Command &command);
    Reply ExecuteTransmit(const Command &command);
    bool Tune(const VfoState &to, std::string *why);
    void SetOnCurrentVfo(const Command &command);
    void WriteMemory(const MemoryWrite &write, Reply *reply);
    void SetVfoItems(const hostlib::ChannelFields &from, const hostlib::ChannelFields &to);
    void RecallMemory(const MemoryRecall &recall, Reply *reply);
    void PublishCurrentVfo();
    void PublishChannel(int channel, Reply *reply);
    void ReadAndPublishSMeter(Reply *reply);
    void IdleWork();
    void Shutdown();
    // With mutex_ held: answers a command that comes during a refresh, if
    // it can be; false when it waits in the queue as usual.
    bool AnswerDuringRefresh(const Command &command, Callback *callback);
    void AnswerSetEarly(Job *job);
    // A refresh begins (false: a periodic one is put off, commands wait)
    // and ends; in between, sets are answered early.
    bool BeginRefresh(bool periodic);
    void EndRefresh();
    // After the download: the sets answered during it reach the radio.
    void ApplyAnsweredSets();

    std::unique_ptr<hostlib::DriverSession> session_;
    WorkerOutlet &outlet_;
    const ServiceOptions options_;
    const std::atomic<int> &smeterHolders_;
    LinkKeeper keeper_;
    Transmitter transmitter_;
    Clock::time_point nextSMeter_{};

    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool refreshing_ = false;
    // Idle work to do now: the line's descriptor hung up or failed, or the
    // S-meter's watchers changed (Wake).
    bool idleWake_ = false;
    std::optional<SMeterState> lastSMeter_;    // the last reading, and when
    Clock::time_point lastSMeterAt_{};         // it was taken
    std::optional<SMeterState> refreshSMeter_; // what a refresh answers with
    std::thread thread_;
};

} // namespace kovd

#endif
