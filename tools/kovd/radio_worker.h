// kovd's worker: the one thread that calls the driver. It takes the core's
// commands from a queue (job_queue.h) one at a time, answers each, and
// between them keeps the line (through the link keeper) and polls the
// S-meter for whoever watches it. A command is carried out only for an
// asker still there and in time. The wire is kept close to the newest
// value: a command goes to the radio only when at most one frame is still
// on its way. While a refresh holds the radio, a set or split command is
// answered at once and reaches the radio right after the download, a key
// is refused at once, and an S-meter request gets the last reading taken
// before it, when that was recent. While the transmitter is keyed, the
// radio is tuned only for the transmission: other sets are answered at
// once and reach the radio after the release.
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
#include "tools/kovd/job_queue.h"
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
    // The VFO the radio has selected itself (--radio-vfo, FT-990): where
    // every set lands, and the one kovd starts on.
    int radioVfo = 0;
    // The module's bounds, when the device could not be opened at start.
    std::optional<hostlib::RecordBounds> knownBounds;
    // The PTT line (--ptt) and the limit of one transmission.
    TransmitOptions transmit;
};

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
    // answers what is left in the queue. Idempotent. False when the thread
    // has not ended within `bound` (a status download holds the driver): it
    // is then left running, and the PTT line is put to not keyed from here.
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds::max());

    // Queues the command for `client` (0: kovd itself), asked now; a
    // client's ClientGone drops what it still waits for.
    void Enqueue(Command command, Callback callback, uint64_t client = 0);
    // Refuses the commands whose wait bound has passed; the earliest bound
    // still to come (max() for none).
    std::chrono::steady_clock::time_point ExpireDue();
    // Looks at the S-meter's watchers again.
    void Wake();

private:
    using Clock = std::chrono::steady_clock;

    void Run(Callback firstOpen);
    bool NextJob(std::optional<Job> *job);
    // With mutex_ held: whether the job must wait for the wire first, and
    // until when.
    std::optional<Clock::time_point> WireBusyUntil(const Command &command) const;
    void Finish(Job &job, const Reply &reply);
    // Each asker still waiting gets the reply.
    void Tell(std::vector<Asker> askers, const Reply &reply);
    // Ok to every asker now; the job is carried out later.
    void AnswerNow(Job &job);
    void RefuseExpired(std::vector<Job> expired);
    Reply Execute(Job &job);
    // The command's work on the radio, with the line's phase checked by the
    // caller.
    Reply Carry(const Command &command, uint64_t client);
    // Whether the asker of the job under way still wants it.
    bool StillWanted(std::string *why);
    // A command that would retune the radio while it transmits waits for
    // the release; those held are carried out after it, in order.
    void HoldForTransmission(Job &job);
    void ApplyHeld();
    void NoteTransmitter();
    bool Tune(const Channel &to, std::string *why);
    void SetOnCurrentVfo(const Command &command);
    void WriteMemory(const MemoryWrite &write, Reply *reply);
    void SetVfoItems(const hostlib::ChannelFields &from, const hostlib::ChannelFields &to);
    void RecallMemory(const MemoryRecall &recall, Reply *reply);
    void PublishCurrentVfo();
    void PublishChannel(int channel, Reply *reply);
    void ReadAndPublishSMeter(Reply *reply);
    void IdleWork();
    void Shutdown();
    // With mutex_ held: answers a command that cannot wait (a key, the
    // S-meter during a refresh, a refresh while keyed), or nothing.
    std::optional<Reply> AnswerAtOnce(const Command &command);
    // With mutex_ held: during a refresh, answers the job when only answered
    // jobs and refreshes wait before it.
    void MaybeAnswerEarly(Job &job);
    void AnswerEarly(Job &job);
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
    JobQueue queue_;
    std::deque<Job> held_; // worker thread only: waiting for the release
    bool stopping_ = false;
    bool ended_ = false; // the thread is done with the driver
    std::condition_variable endedUp_;
    bool refreshing_ = false;
    // The link is opening or downloading (the keeper's phase, set before
    // clients are told of it): the radio is out of reach. kovd starts so.
    bool linkBusy_ = true;
    bool keyed_ = false; // the transmitter, as the worker last left it
    // Clients gone whose ClientGone has not run yet, and the job under way.
    std::vector<uint64_t> departing_;
    uint64_t runningClient_ = 0;
    Clock::time_point runningDeadline_ = Clock::time_point::max();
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
