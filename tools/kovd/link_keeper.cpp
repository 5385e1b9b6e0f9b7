#include "tools/kovd/link_keeper.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "tools/hostlib/error_text.h"
#include "tools/kovd/log.h"

namespace kovd {

namespace {

using namespace std::chrono_literals;

// lostWhy_ while the device path names nothing.
const char *const kNoDevice = "no such device";

std::string ErrorText(uint32_t code) { return hostlib::DescribeError(code); }

bool DeviceExists(const std::string &path) {
    struct stat info {};
    return path.empty() || stat(path.c_str(), &info) == 0;
}

} // namespace

LinkKeeper::LinkKeeper(hostlib::DriverSession &session, StateSink &sink, LinkOptions options)
    : session_(session), sink_(sink), options_(std::move(options)) {}

std::string LinkKeeper::DeviceName() const {
    return options_.device.empty() ? "COM" + std::to_string(options_.port) : options_.device;
}

std::string LinkKeeper::OpenFirst() {
    if (options_.knownBounds) {
        const RadioBounds bounds = *options_.knownBounds;
        sink_.Publish(
            [bounds](RadioState &state) {
                state.bounds = bounds;
                state.haveBounds = true;
            },
            {ChangeKind::Bounds, -1});
    }
    std::string problem;
    if (DeviceMissing()) {
        problem = DeviceName() + " does not exist";
        SetPhase(LinkPhase::Lost);
        nextReopen_ = Clock::now() + kDeviceLookPeriod;
    } else {
        problem = OpenAndDownload(true);
        if (!problem.empty()) AfterFailedReopen(problem);
    }
    sink_.Publish([](RadioState &state) { state.firstOpenEnded = true; }, {ChangeKind::Status, -1});
    PublishStatus();
    return problem;
}

std::string LinkKeeper::Refresh() {
    if (phase_ == LinkPhase::Ready) {
        Log("refresh: reopening " + DeviceName());
        CloseLine();
    }
    const std::string problem = Reopen();
    if (!problem.empty()) AfterFailedReopen(problem);
    PublishStatus();
    return problem;
}

bool LinkKeeper::CheckLine() {
    std::string why;
    if (session_.LineAlive(options_.device, &why)) return true;
    MarkLost(why);
    PublishStatus();
    return false;
}

void LinkKeeper::ReopenIfDue(Clock::time_point now) {
    if (!Waiting()) return;
    // Looked for again a second later: a missing device must not make the
    // worker spin.
    if (DeviceMissing()) {
        nextReopen_ = std::max(nextReopen_, Clock::now() + kDeviceLookPeriod);
        return PublishStatus();
    }
    // A device that has come, or one made again while the radio did not
    // answer (another radio, or the same one plugged back in), is tried at
    // once.
    const bool came = lostWhy_ == kNoDevice;
    const bool newDevice = came || (phase_ == LinkPhase::NoAnswer && DeviceFile() != triedDevice_);
    if (now < nextReopen_ && !newDevice) return;
    std::string busy;
    if (!ClaimDevice(&busy)) {
        nextReopen_ = Clock::now() + kReopenPeriod;
        return PublishStatus();
    }
    if (came) Log(DeviceName() + " is there; opening it");
    if (phase_ == LinkPhase::NoAnswer)
        Log("trying the radio on " + DeviceName() + " again (try " + std::to_string(tries_ + 1) +
            ")");
    const std::string problem = Reopen();
    if (problem.empty()) {
        Log("radio link back on " + DeviceName());
        return PublishStatus();
    }
    AfterFailedReopen(problem);
    PublishStatus();
}

// Says once that the device path names nothing, and when it names a file
// again.
bool LinkKeeper::DeviceMissing() {
    const bool missing = !DeviceExists(options_.device);
    if (missing && !deviceMissing_) {
        Log("waiting for " + DeviceName() + " to appear");
        lostWhy_ = kNoDevice;
    }
    deviceMissing_ = missing;
    return missing;
}

bool LinkKeeper::RefreshDue(Clock::time_point now) const {
    return options_.refreshEvery.count() != 0 && phase_ == LinkPhase::Ready &&
           now >= nextRefresh_ && now >= lastCommand_ + kQuietBeforeRefresh;
}

void LinkKeeper::PeriodicRefresh() {
    Log("periodic refresh: reopening " + DeviceName());
    CloseLine();
    const std::string problem = Reopen();
    if (!problem.empty()) AfterFailedReopen(problem);
    PublishStatus();
}

LinkKeeper::Clock::time_point LinkKeeper::NextDeadline(Clock::time_point deadline) const {
    if (phase_ == LinkPhase::Ready && options_.refreshEvery.count() > 0)
        deadline = std::min(deadline, std::max(nextRefresh_, lastCommand_ + kQuietBeforeRefresh));
    if (Waiting()) deadline = std::min(deadline, nextReopen_);
    return deadline;
}

LinkKeeper::Clock::time_point LinkKeeper::IdleDeadline(Clock::time_point now,
                                                       Clock::duration linePoll) const {
    if (Waiting()) return now + kDeviceLookPeriod;
    if (phase_ == LinkPhase::Ready && !watch_.Watching()) return now + linePoll;
    return Clock::time_point::max();
}

// The watch lets go of the descriptor before the driver closes it.
void LinkKeeper::CloseLine() {
    watch_.Forget();
    (void)session_.Close();
}

void LinkKeeper::Close() {
    watch_.Forget();
    if (!session_.IsOpen()) return;
    const hostlib::CloseResult closed = session_.Close();
    Log(closed.closed ? "closed " + DeviceName()
                      : "closing " + DeviceName() + " failed: " + ErrorText(closed.error));
}

// Opens the port and downloads, believing the download only when it is
// plausible. Returns "" or the reason it failed. The phase after a failure
// is NoAnswer when the radio's answer was not believed, else Lost.
std::string LinkKeeper::OpenAndDownload(bool first) {
    SetPhase(first ? LinkPhase::Opening : LinkPhase::Reopening);
    const LinkPhase failed = LinkPhase::Lost;
    std::string busy;
    if (!ClaimDevice(&busy)) {
        SetPhase(failed);
        return busy;
    }
    const hostlib::OpenResult opened = session_.Open(options_.port);
    if (!opened.opened) {
        const std::string why =
            "cannot open " + DeviceName() + ": KOVOpen failed with " + ErrorText(opened.error);
        lostWhy_ = "KOVOpen failed with " + ErrorText(opened.error);
        SetPhase(failed, opened.error);
        return why;
    }
    PublishBounds();
    Download(first);
    hostlib::RetryHooks hooks;
    hooks.reopening = [](const std::string &why) {
        Log("the status download is not plausible: " + why + "; reopening to try again");
    };
    hooks.download = [this, first] { Download(first); };
    // A download is believed only when the radio answered it, on every open:
    // a fresh driver reads a silent radio as 0 Hz.
    hooks.reload = [this] { return session_.Reload(); };
    const hostlib::DownloadVerdict verdict =
        session_.TrustDownload([this] { return session_.DownloadProblem(); }, hooks);
    switch (verdict.outcome) {
    case hostlib::DownloadVerdict::Outcome::Trusted:
        break;
    case hostlib::DownloadVerdict::Outcome::ReopenFailed:
        lostWhy_ = "the open after an implausible download failed";
        SetPhase(failed, verdict.openError);
        if (!verdict.why.empty())
            return "cannot load the driver again for " + DeviceName() + ": " + verdict.why;
        return "cannot reopen " + DeviceName() +
               " after an implausible download: " + ErrorText(verdict.openError);
    case hostlib::DownloadVerdict::Outcome::Distrusted:
        Log("the status download is not plausible: " + verdict.why);
        SetPhase(LinkPhase::NoAnswer);
        return "no answer from the radio on " + DeviceName() + ": " + verdict.why;
    }
    if (!first && beforePublish_) beforePublish_();
    PublishAll();
    // From here the line's own events say when it is gone.
    (void)watch_.Watch(session_.LineDescriptor());
    SetPhase(LinkPhase::Ready);
    nextRefresh_ = Clock::now() + options_.refreshEvery;
    tries_ = 0;
    noAnswerPause_ = kNoAnswerFirstPause;
    reopenFailureLogged_ = false;
    lockWaitLogged_.clear();
    if (ready_) ready_();
    return {};
}

// Every open but the first starts from a fresh driver: what an earlier open
// left in it must not pass for the radio's answer.
std::string LinkKeeper::Reopen() {
    if (const std::string why = session_.Reload(); !why.empty()) {
        lostWhy_ = "the driver could not be loaded again";
        SetPhase(LinkPhase::Lost);
        return "cannot load the driver again for " + DeviceName() + ": " + why;
    }
    return OpenAndDownload(false);
}

// Logs a failed reopen and sets when to try again: every second while the
// line is lost (logged once), and after a growing pause, logged each time,
// while the radio does not answer.
void LinkKeeper::AfterFailedReopen(const std::string &problem) {
    if (phase_ == LinkPhase::NoAnswer) {
        ++tries_;
        triedDevice_ = DeviceFile();
        Log(problem + "; trying again in " + std::to_string(noAnswerPause_.count()) + " s");
        nextReopen_ = Clock::now() + noAnswerPause_;
        nextTryIn_ = noAnswerPause_;
        noAnswerPause_ = std::min(noAnswerPause_ * 2, kNoAnswerLongestPause);
        return;
    }
    if (!reopenFailureLogged_) {
        Log(problem + "; trying again every second");
        reopenFailureLogged_ = true;
    }
    nextReopen_ = Clock::now() + kReopenPeriod;
}

// The lock follows the device: held on the file the path names now, or
// taken on it. False, and *why, while another program holds it; kovd waits,
// and says so once for each holder.
bool LinkKeeper::ClaimDevice(std::string *why) {
    const auto &lock = options_.lock;
    if (!lock || options_.lockPath.empty() || lock->Covers(options_.lockPath)) return true;
    std::string message;
    switch (lock->Acquire(options_.lockPath, &message)) {
    case hostlib::DeviceLock::Result::Locked:
        if (!lockWaitLogged_.empty()) Log(options_.lockPath + " is free again; going on");
        lockWaitLogged_.clear();
        return true;
    case hostlib::DeviceLock::Result::Busy:
        if (message != lockWaitLogged_) Log("waiting: " + message);
        lockWaitLogged_ = message;
        *why = message;
        return false;
    case hostlib::DeviceLock::Result::Unavailable:
        break; // KOVOpen will say what is wrong with the device
    }
    return true;
}

LinkKeeper::FileId LinkKeeper::DeviceFile() const {
    struct stat info {};
    if (options_.device.empty() || stat(options_.device.c_str(), &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

void LinkKeeper::Download(bool first) {
    SetPhase(LinkPhase::Downloading);
    session_.Download(keptVfo_);
    if (!first) RestoreUndownloadable();
}

// The FT-736R cannot tell its frequency and mode; after a reopen its driver
// says 0 Hz. The radio kept what we set, so set it again and the driver's
// cache agrees with the radio.
void LinkKeeper::RestoreUndownloadable() {
    if (session_.IsFt990() || !lastSet_ || lastSet_->frequency == 0) return;
    (void)session_.SetItem(ITEM_FREQUENCY, lastSet_->frequency);
    (void)session_.SetItem(ITEM_MODE, lastSet_->mode);
    Log("set the FT-736R to its last frequency and mode again: " +
        std::to_string(lastSet_->frequency) + " Hz, mode " + std::to_string(lastSet_->mode));
}

// What the record offers is known once KOVOpen has filled it: the doors
void LinkKeeper::MarkLost(const std::string &why) {
    Log("radio link lost: " + why);
    lostWhy_ = why;
    watch_.Forget();
    const hostlib::CloseResult closed = session_.Close();
    SetPhase(LinkPhase::Lost, closed.error);
    nextReopen_ = Clock::now();
    reopenFailureLogged_ = false;
}

} // namespace kovd
