// What the link keeper tells the core: each phase, the state in words for
// the service manager and the panel, the bounds once KOVOpen has filled the
// record, and everything a believed download holds.
#include <utility>
#include <vector>

#include "tools/hostlib/error_text.h"
#include "tools/kovd/link_keeper.h"

namespace kovd {

namespace {

using namespace std::chrono_literals;

// "Yaesu FT-990 Transceiver" -> "Yaesu FT-990".
std::string RadioWords(std::string name) {
    const std::string suffix = " Transceiver";
    if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    return name.empty() ? "radio" : name;
}

} // namespace

std::string LinkKeeper::StatusText() const {
    const std::string device = DeviceName();
    if (Waiting() && deviceMissing_) return "waiting for " + device + " to appear";
    switch (phase_) {
    case LinkPhase::Opening:
        return "opening " + device;
    case LinkPhase::Reopening:
        return "opening " + device + " again";
    case LinkPhase::Downloading:
        return "reading the radio's status on " + device;
    case LinkPhase::Ready:
        return "serving the " + RadioWords(session_.RadioName()) + " on " + device;
    case LinkPhase::Lost:
        if (!lockWaitLogged_.empty()) return "waiting: " + lockWaitLogged_;
        return "no line to the radio (" + lostWhy_ + "), next try in " +
               std::to_string(kReopenPeriod.count()) + " s";
    case LinkPhase::NoAnswer:
        return "no answer from the radio, next try in " + std::to_string(nextTryIn_.count()) + " s";
    case LinkPhase::Closed:
        break;
    }
    return "closed";
}

// A device that does not exist yet (a USB adapter plugged in after boot)
// is waited for; a first open that fails is tried again as a reopen is.
void LinkKeeper::PublishStatus() {
    std::string text = StatusText();
    if (text == statusPublished_) return;
    statusPublished_ = text;
    sink_.Publish([text = std::move(text)](RadioState &state) { state.status = text; },
                  {ChangeKind::Status, -1});
}

// describe the radio from it while the status downloads.
void LinkKeeper::PublishBounds() {
    const RadioBounds bounds = session_.Bounds();
    sink_.Publish(
        [bounds](RadioState &state) {
            state.bounds = bounds;
            state.haveBounds = true;
        },
        {ChangeKind::Bounds, -1});
}

// Publishes everything the driver's caches hold.
void LinkKeeper::PublishAll() {
    std::vector<Channel> vfos;
    const RadioBounds bounds = session_.Bounds();
    for (int vfo = 0; vfo < bounds.vfoCount; ++vfo)
        vfos.push_back(ChannelFrom(session_.ReadVfo(vfo)));
    std::vector<Channel> memories;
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
            state.haveBounds = true;
            state.haveRecord = true;
        },
        {ChangeKind::Whole, -1});
}

void LinkKeeper::SetPhase(LinkPhase next, uint32_t lastError) {
    phase_ = next;
    if (phaseSeen_) phaseSeen_(next);
    if ((next == LinkPhase::Lost || next == LinkPhase::NoAnswer) && lost_) lost_();
    const auto now = Clock::now();
    const auto expected =
        session_.IsFt990()
            ? std::chrono::duration_cast<std::chrono::milliseconds>(hostlib::kFt990DownloadTime)
            : 0ms;
    sink_.Publish(
        [next, now, lastError, expected](RadioState &state) {
            state.phase = next;
            state.phaseSince = now;
            if (next == LinkPhase::Lost || next == LinkPhase::NoAnswer || next == LinkPhase::Closed)
                state.valuesStale = true;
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
    // While waiting, the words name the next try, known once it is set.
    if (!Waiting()) PublishStatus();
}

} // namespace kovd
