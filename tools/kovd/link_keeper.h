// The life of kovd's line to the radio: the first open and its status
// download, whether the download is believed, a line found lost, the
// reopens while it stays lost, a radio that does not answer, a device that
// does not exist yet, the device's lock, and the refresh a client asks for
// or the clock calls. None of these ends kovd: each is a phase it serves
// and leaves when the radio is back. It runs on the worker thread, the only
// caller of the driver, and reports each phase, the state in words and the
// downloaded state to the core.
#ifndef KOVD_LINK_KEEPER_H
#define KOVD_LINK_KEEPER_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/hostlib/device_lock.h"
#include "tools/hostlib/driver_session.h"
#include "tools/kovd/line_watch.h"
#include "tools/kovd/radio_state.h"

namespace kovd {

// Where the worker's findings go: the core applies each update to its state
// and tells its listeners of the change.
class StateSink {
public:
    virtual ~StateSink() = default;
    virtual void Publish(std::function<void(RadioState &)> update, Change change) = 0;
};

struct LinkOptions {
    std::string device; // the serial device, looked at while the line is lost; "" for none
    int port = 1;       // COM number handed to KOVOpen
    // Reopen and download again this often while ready (0: never).
    std::chrono::seconds refreshEvery{0};
    // The lock on the radio's device (taken at start-up), taken again on the
    // file lockPath names at every open: a device made again is a new file.
    // None: no lock.
    std::shared_ptr<hostlib::DeviceLock> lock;
    std::string lockPath;
    // The record's bounds as the module gives them without the radio (when
    // the device did not exist at start): published before the first open,
    // so that clients are described the radio while kovd waits for it.
    std::optional<hostlib::RecordBounds> knownBounds;
};

// While the radio does not answer, the pause before the next try: doubling
// from the first to the longest.
constexpr std::chrono::seconds kNoAnswerFirstPause{2};
constexpr std::chrono::seconds kNoAnswerLongestPause{60};
// A periodic refresh holds the radio for the length of a download: it waits
// until no command has needed the radio for this long.
constexpr std::chrono::seconds kQuietBeforeRefresh{3};
// While the line is lost, how often to try to reopen it.
constexpr std::chrono::seconds kReopenPeriod{1};
// While the device does not exist, or the radio does not answer, how often
// to look at the device path (for its coming, or for a device made again).
constexpr std::chrono::seconds kDeviceLookPeriod{1};

class LinkKeeper {
public:
    using Clock = std::chrono::steady_clock;

    LinkKeeper(hostlib::DriverSession &session, StateSink &sink, LinkOptions options);

    LinkPhase Phase() const { return phase_; }
    bool Ready() const { return phase_ == LinkPhase::Ready; }
    // "COM<n>" or the device.
    std::string DeviceName() const;
    // The state in words, for the service manager: "serving the Yaesu
    // FT-990 on /dev/ttyUSB0", "waiting for /dev/ttyUSB0 to appear", "no
    // answer from the radio, next try in 8 s".
    std::string StatusText() const;

    // Runs after every open that ends ready.
    void OnReady(std::function<void()> ready) { ready_ = std::move(ready); }
    // Runs after a reopen's download is believed, before its values are
    // published: what must reach the radio after the download (and win over
    // its image) goes there.
    void BeforePublish(std::function<void()> hook) { beforePublish_ = std::move(hook); }
    // A command needed the radio: the periodic refresh waits for a quiet
    // spell.
    void NoteCommand(Clock::time_point now) { lastCommand_ = now; }
    // Runs as the line is found lost or the radio stops answering: nothing
    // may stay keyed on a radio kovd cannot reach.
    void OnLost(std::function<void()> lost) { lost_ = std::move(lost); }
    // Runs on each phase, before anyone is told of it: what must hold once
    // clients see the phase is set here.
    void OnPhase(std::function<void(LinkPhase)> phase) { phaseSeen_ = std::move(phase); }
    // Runs, on a thread of its own, when the open line's descriptor hangs up
    // or reports an error: the worker then looks at the line (CheckLine).
    void OnLineEvent(std::function<void()> event) { lineEvent_ = std::move(event); }
    // The VFO a reopen selects again.
    void KeepVfo(int vfo) { keptVfo_ = vfo; }
    // What was last set on the current VFO: the FT-736R's driver forgets it
    // on a reopen, and it is set again.
    void Remember(const Channel &values) { lastSet_ = values; }

    // The first open and download. "" when ready, else why not; the phase
    // is then Lost (no device, a failed open) or NoAnswer, and it is tried
    // again as after a loss.
    std::string OpenFirst();
    // A client's refresh: reopen and download now. "" or why it failed; the
    // phase is then Lost or NoAnswer.
    std::string Refresh();
    // False, and the line marked lost, when the line is gone.
    bool CheckLine();
    // While lost or without an answer, looks for the device and its lock and
    // reopens, when it is time (at once for a device made again).
    void ReopenIfDue(Clock::time_point now);
    // Whether the periodic refresh is due: its period has passed, and no
    // command needed the radio for kQuietBeforeRefresh.
    bool RefreshDue(Clock::time_point now) const;
    // The periodic refresh.
    void PeriodicRefresh();
    // The earliest of `deadline` and the keeper's own next work.
    Clock::time_point NextDeadline(Clock::time_point deadline) const;
    // When the worker, idle, should call again without a deadline of the
    // keeper's: never while the line's descriptor is watched (its events
    // wake the worker), after `linePoll` while ready on a line that has no
    // descriptor, a second later while waiting for the device or the radio.
    Clock::time_point IdleDeadline(Clock::time_point now, Clock::duration linePoll) const;

    // At the end: KOVClose when open, and the phase Closed.
    void Close();
    void MarkClosed() { SetPhase(LinkPhase::Closed); }

private:
    // The identity of the file a path names (0 when none).
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileId &) const = default;
    };

    std::string OpenAndDownload(bool first);
    std::string Reopen();
    bool Waiting() const { return phase_ == LinkPhase::Lost || phase_ == LinkPhase::NoAnswer; }
    bool DeviceMissing();
    void CloseLine();
    void PublishStatus();
    bool ClaimDevice(std::string *why);
    void AfterFailedReopen(const std::string &problem);
    FileId DeviceFile() const;
    void Download(bool first);
    void RestoreUndownloadable();
    void PublishBounds();
    void PublishAll();
    void MarkLost(const std::string &why);
    void SetPhase(LinkPhase next, uint32_t lastError = 0);

    hostlib::DriverSession &session_;
    StateSink &sink_;
    const LinkOptions options_;
    std::function<void()> ready_;
    std::function<void()> beforePublish_;
    std::function<void()> lost_;
    std::function<void(LinkPhase)> phaseSeen_;
    std::function<void()> lineEvent_;

    LinkPhase phase_ = LinkPhase::Opening;
    int keptVfo_ = 0;
    std::optional<Channel> lastSet_;
    Clock::time_point nextRefresh_{};
    Clock::time_point lastCommand_{};
    Clock::time_point nextReopen_{};
    bool reopenFailureLogged_ = false;
    std::string lockWaitLogged_; // the holder last named, while waiting for the lock
    // While NoAnswer: tries so far, the next pause, and the device they met.
    int tries_ = 0;
    std::chrono::seconds noAnswerPause_{kNoAnswerFirstPause};
    std::chrono::seconds nextTryIn_{0}; // the pause told, while NoAnswer
    FileId triedDevice_;
    bool deviceMissing_ = false; // the device path names no file
    std::string lostWhy_;        // why the line was last found lost or not opened
    std::string statusPublished_;
    // Last: its thread calls lineEvent_ until it is gone.
    LineWatch watch_{[this] {
        if (lineEvent_) lineEvent_();
    }};
};

} // namespace kovd

#endif
