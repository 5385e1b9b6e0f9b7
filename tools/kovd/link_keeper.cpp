#include "tools/kovd/link_keeper.h"

#include <sys/stat.h>

#include <vector>

#include "tools/hostlib/error_text.h"
#include "tools/kovd/log.h"

namespace kovd {

namespace {

using namespace std::chrono_literals;

// While the line is lost, how often to try to reopen it.
constexpr auto kReopenPeriod = 1s;
// While the device itself is gone, how often to look for its return.
constexpr auto kDeviceLookPeriod = 200ms;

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

std::string LinkKeeper::OpenFirst() { return OpenAndDownload(true); }

std::string LinkKeeper::Refresh() {
    if (phase_ == LinkPhase::Ready) {
        Log("refresh: reopening " + DeviceName());
        (void)session_.Close();
    }
    const std::string problem = OpenAndDownload(false);
    if (!problem.empty()) Log(problem);
    return problem;
}

bool LinkKeeper::CheckLine() {
    std::string why;
    if (session_.LineAlive(options_.device, &why)) return true;
    MarkLost(why);
    return false;
}

void LinkKeeper::ReopenIfDue(Clock::time_point now) {
    if (phase_ != LinkPhase::Lost || now < nextReopen_) return;
    // Look again a little later either way: a missing device must not make
    // the worker spin.
    if (!DeviceExists(options_.device)) {
        nextReopen_ = Clock::now() + kDeviceLookPeriod;
        return;
    }
    const std::string problem = OpenAndDownload(false);
    if (problem.empty()) {
        Log("radio link back on " + DeviceName());
    } else if (!reopenFailureLogged_) {
        Log(problem + "; trying again every second");
        reopenFailureLogged_ = true;
    }
    nextReopen_ = Clock::now() + kReopenPeriod;
}

void LinkKeeper::RefreshIfDue(Clock::time_point now) {
    if (options_.refreshEvery.count() == 0 || phase_ != LinkPhase::Ready || now < nextRefresh_)
        return;
    Log("periodic refresh: reopening " + DeviceName());
    (void)session_.Close();
    const std::string problem = OpenAndDownload(false);
    if (!problem.empty()) Log(problem);
    nextReopen_ = Clock::now() + kReopenPeriod;
}

LinkKeeper::Clock::time_point LinkKeeper::NextDeadline(Clock::time_point deadline) const {
    if (phase_ == LinkPhase::Ready && options_.refreshEvery.count() > 0)
        deadline = std::min(deadline, nextRefresh_);
    if (phase_ == LinkPhase::Lost) deadline = std::min(deadline, nextReopen_);
    return deadline;
}

void LinkKeeper::Close() {
    if (!session_.IsOpen()) return;
    const hostlib::CloseResult closed = session_.Close();
    Log(closed.closed ? "closed " + DeviceName()
                      : "closing " + DeviceName() + " failed: " + ErrorText(closed.error));
}

// Opens the port and downloads, believing the download only when it is
// plausible. Returns "" or the reason it failed.
std::string LinkKeeper::OpenAndDownload(bool first) {
    SetPhase(first ? LinkPhase::Opening : LinkPhase::Reopening);
    const LinkPhase failed = first ? LinkPhase::Closed : LinkPhase::Lost;
    const hostlib::OpenResult opened = session_.Open(options_.port);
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
        session_.TrustDownload([this] { return session_.DownloadProblem(); }, hooks);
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
    nextRefresh_ = Clock::now() + options_.refreshEvery;
    if (ready_) ready_();
    return {};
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

// Publishes everything the driver's caches hold.
void LinkKeeper::PublishAll() {
    std::vector<VfoState> vfos;
    const RadioBounds bounds = session_.Bounds();
    for (int vfo = 0; vfo < bounds.vfoCount; ++vfo)
        vfos.push_back(VfoFrom(session_.ReadVfo(vfo)));
    std::vector<MemoryChannel> memories;
    for (int channel = 0; channel < bounds.memoryChannels; ++channel) {
        hostlib::ChannelFields fields;
        (void)session_.ReadMemory(channel, &fields);
        memories.push_back(ChannelFrom(fields));
    }
    const int current = session_.SelectedVfo();
    sink_.Publish(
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

void LinkKeeper::MarkLost(const std::string &why) {
    Log("radio link lost: " + why);
    const hostlib::CloseResult closed = session_.Close();
    SetPhase(LinkPhase::Lost, closed.error);
    nextReopen_ = Clock::now();
    reopenFailureLogged_ = false;
}

void LinkKeeper::SetPhase(LinkPhase next, uint32_t lastError) {
    phase_ = next;
    const auto now = Clock::now();
    const auto expected =
        session_.IsFt990()
            ? std::chrono::duration_cast<std::chrono::milliseconds>(hostlib::kFt990DownloadTime)
            : 0ms;
    sink_.Publish(
        [next, now, lastError, expected](RadioState &state) {
            state.phase = next;
            state.phaseSince = now;
            if (next == LinkPhase::Lost || next == LinkPhase::Closed) state.valuesStale = true;
            if (next == LinkPhase::Ready) state.valuesStale = false;
            if (next == LinkPhase::Downloading) {
                state.downloadStarted = now;
                state.downloadExpected = expected;
            }
            if (lastError != 0) {
                state.lastError = lastError;
                state.lastErrorMeaning = hostlib::ErrorMeaning(lastError);
            }
        },
        {ChangeKind::Link, -1});
}

} // namespace kovd
