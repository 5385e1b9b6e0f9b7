// The life of kovd's line to the radio: the first open and its status
// download, whether the download is believed, a line found lost, the
// reopens while it stays lost, and the refresh a client asks for or the
// clock calls. It runs on the worker thread, the only caller of the driver,
// and reports each phase and the downloaded state to the core.
#ifndef KOVD_LINK_KEEPER_H
#define KOVD_LINK_KEEPER_H

#include <chrono>
#include <functional>
#include <optional>
#include <string>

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
};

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
    // The VFO a reopen selects again.
    void KeepVfo(int vfo) { keptVfo_ = vfo; }
    // What was last set on the current VFO: the FT-736R's driver forgets it
    // on a reopen, and it is set again.
    void Remember(const VfoState &values) { lastSet_ = values; }

    // The first open and download. "" when ready, else why not; the phase
    // is then Closed.
    std::string OpenFirst();
    // A client's refresh: reopen and download now. "" or why it failed; the
    // phase is then Lost.
    std::string Refresh();
    // False, and the line marked lost, when the line is gone.
    bool CheckLine();
    // While lost, looks for the device and reopens, when it is time.
    void ReopenIfDue(Clock::time_point now);
    // The periodic refresh, when it is time.
    void RefreshIfDue(Clock::time_point now);
    // The earliest of `deadline` and the keeper's own next work.
    Clock::time_point NextDeadline(Clock::time_point deadline) const;

    // At the end: KOVClose when open, and the phase Closed.
    void Close();
    void MarkClosed() { SetPhase(LinkPhase::Closed); }

private:
    std::string OpenAndDownload(bool first);
    void Download(bool first);
    void RestoreUndownloadable();
    void PublishAll();
    void MarkLost(const std::string &why);
    void SetPhase(LinkPhase next, uint32_t lastError = 0);

    hostlib::DriverSession &session_;
    StateSink &sink_;
    const LinkOptions options_;
    std::function<void()> ready_;

    LinkPhase phase_ = LinkPhase::Opening;
    int keptVfo_ = 0;
    std::optional<VfoState> lastSet_;
    Clock::time_point nextRefresh_{};
    Clock::time_point nextReopen_{};
    bool reopenFailureLogged_ = false;
};

} // namespace kovd

#endif
