// The life of kovd's line to the radio: the first open and its status
// download, whether the download is believed, a line found lost, the
// reopens while it stays lost, a radio that does not answer, the device's
// lock, and the refresh a client asks for or the clock calls. It runs on
// the worker thread, the only caller of the driver, and reports each phase
// and the downloaded state to the core.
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
};

// While the radio does not answer, the pause before the next try: doubling
// from the first to the longest.
constexpr std::chrono::seconds kNoAnswerFirstPause{2};
constexpr std::chrono::seconds kNoAnswerLongestPause{60};
// A periodic refresh holds the radio for the length of a download: it waits
// until no command has needed the radio for this long.
constexpr std::chrono::seconds kQuietBeforeRefresh{3};

class LinkKeeper {
public:
    using Clock = std::chrono::steady_clock;

    LinkKeeper(hostlib::DriverSession &session, StateSink &sink, LinkOptions options);

    LinkPhase Phase() const { return phase_; }
    bool Ready() const { return phase_ == LinkPhase::Ready; }
    // "COM<n>" or the device.
    std::string DeviceName() const;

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
    // The VFO a reopen selects again.
    void KeepVfo(int vfo) { keptVfo_ = vfo; }
    // What was last set on the current VFO: the FT-736R's driver forgets it
    // on a reopen, and it is set again.
    void Remember(const Channel &values) { lastSet_ = values; }

    // The first open and download. "" when ready, else why not; the phase
    // is then Closed.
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
    FileId triedDevice_;
};

} // namespace kovd

#endif
