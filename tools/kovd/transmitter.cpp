#include "tools/kovd/transmitter.h"

#include <thread>

#include "tools/kovd/log.h"

namespace kovd {

namespace {

const char *const kHowToConfigure =
    "start kovd with --ptt rts:/dev/ttyUSB1 (or dtr:DEVICE, cm108:/dev/hidrawN)";

Reply NoLine(const std::string &what) {
    return Reply::Error(ReplyCode::NotAvailable,
                        what + ": no PTT line is configured; " + kHowToConfigure);
}

} // namespace

Transmitter::Transmitter(StateSink &sink, TransmitOptions options, Tune tune, Current current,
                         WireIdle wireIdle)
    : sink_(sink), options_(std::move(options)), tune_(std::move(tune)),
      current_(std::move(current)), wireIdle_(std::move(wireIdle)) {}

void Transmitter::Announce() { Publish(); }

SteadyTime Transmitter::Now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

void Transmitter::Settle() const {
    const auto now = std::chrono::steady_clock::now();
    std::optional<SteadyTime> idle = wireIdle_ ? wireIdle_() : std::nullopt;
    const SteadyTime crossed = idle ? std::max(*idle, now) : now;
    // Nothing written lately: the radio has long taken it.
    if (crossed + options_.settle <= now) return;
    std::this_thread::sleep_until(crossed + options_.settle);
}

Reply Transmitter::Key(const SetPtt &command, bool ready, const StillWanted &wanted) {
    if (!HasLine()) return command.on ? NoLine("cannot key") : Reply{};
    std::string why;
    if (!command.on) {
        if (!Keyed()) {
            // Put to not keyed all the same: the line is never left in doubt.
            if (!options_.line->Release(&why)) return Reply::Error(ReplyCode::LinkDown, why);
            return {};
        }
        Log("PTT released by client " + std::to_string(command.client));
        const bool unkeyed = Unkey(&why) && TuneBack(&why);
        Publish();
        return unkeyed ? Reply{} : Reply::Error(ReplyCode::LinkDown, why);
    }
    if (Keyed()) return {};
    if (!ready) return Reply::Error(ReplyCode::LinkDown, "not keyed: the radio link is not ready");
    if (split_.split && split_.txFrequency != 0) {
        // The FT-736R cannot say where it is: with nothing set yet there is
        // no receive frequency to come back to.
        if (current_().frequency == 0)
            return Reply::Error(ReplyCode::NotAvailable,
                                "not keyed: the receive frequency is not known; set it first");
        receive_ = current_();
        if (!tune_(TransmitValues(*receive_), &why)) {
            std::string back;
            TuneBack(&back);
            Publish();
            return Reply::Error(ReplyCode::LinkDown, "not keyed: the radio did not take the "
                                                     "transmit frequency: " +
                                                         why);
        }
    }
    // The radio must be on the transmit values before it transmits: the
    // frames that put it there cross the wire first, and the radio takes
    // them in the settle time.
    Settle();
    if (wanted && !wanted(&why)) {
        std::string back;
        TuneBack(&back);
        Publish();
        return Reply::Error(ReplyCode::LinkDown, "not keyed: " + why);
    }
    if (!options_.line->Key(true, &why)) {
        std::string back;
        TuneBack(&back);
        Publish();
        return Reply::Error(ReplyCode::LinkDown, why);
    }
    keyedBy_ = command.client;
    keyedSince_ = Now();
    Log("PTT keyed by client " + std::to_string(command.client) +
        (receive_ ? " on the split's " + std::to_string(split_.txFrequency) + " Hz" : ""));
    Publish();
    return {};
}

// Unlike an unkey command, a departure releases the line only when the client that left is the one
// that keyed it.
Reply Transmitter::Gone(const ClientGone &command) {
    if (Keyed() && *keyedBy_ == command.client)
        Release("client " + std::to_string(command.client) + " that keyed it is gone");
    return {};
}

Reply Transmitter::Split(const SetSplit &command) {
    if (!HasLine()) return command.on ? NoLine("split is kovd's own, made at keying") : Reply{};
    // Until told otherwise, the transmit values are the receive ones.
    ApplySplit(command, current_().frequency, &split_);
    Publish();
    return {};
}

Reply Transmitter::SplitValues(const SetSplitValues &command, uint64_t client) {
    if (!HasLine()) return NoLine("split is kovd's own, made at keying");
    const bool wasSplit = split_.split;
    ApplySplit(command, current_().frequency, &split_);
    if (!wasSplit && split_.split)
        Log("split on: a transmit " + std::string(command.hertz ? "frequency" : "mode") +
            " was set");
    std::string why;
    // The keying client already on the transmit side: follow at once (a
    // tracker's uplink).
    if (Keyed() && *keyedBy_ == client && receive_ && !tune_(TransmitValues(*receive_), &why))
        return Reply::Error(ReplyCode::LinkDown, why);
    Publish();
    return {};
}

Channel Transmitter::TransmitValues(const Channel &receive) const {
    Channel tx = receive;
    tx.frequency = static_cast<int32_t>(split_.txFrequency);
    if (split_.txMode) tx.mode = *split_.txMode;
    if (split_.txFilter) tx.filter = *split_.txFilter;
    return tx;
}

void Transmitter::Release(const std::string &why) {
    if (!Keyed()) return;
    Log("PTT released: " + why);
    std::string problem;
    if (!Unkey(&problem) || !TuneBack(&problem)) Log(problem);
    Publish();
}

// receive_ is kept on purpose: it is what tells AfterReopen that the radio still has to be tuned
// back.
void Transmitter::LineLost() {
    if (!Keyed()) return;
    Log("PTT released: the radio link is lost");
    std::string problem;
    if (!Unkey(&problem)) Log(problem);
    Publish();
}

void Transmitter::AfterReopen() {
    // While keyed the radio must stay on the transmit values, so the tune back is left to the
    // release.
    if (Keyed() || !receive_) return;
    std::string problem;
    if (TuneBack(&problem))
        Log("back on the receive frequency after the reopen");
    else
        Log("cannot tune back to the receive frequency: " + problem);
}

void Transmitter::CheckLimit() {
    // The limit itself already counts as reached: with 300 s, a transmission is released at 300 s,
    // not after it.
    if (!Keyed() || Now() - keyedSince_ < options_.limit) return;
    Release("transmitting for longer than " + std::to_string(options_.limit.count()) +
            " s (--ptt-timeout)");
}

std::optional<SteadyTime> Transmitter::LimitDeadline() const {
    if (!Keyed() || options_.now) return std::nullopt; // a test's clock is not the wait's
    return keyedSince_ + options_.limit;
}

// Nothing is tuned back while the line may still be keyed.
bool Transmitter::Unkey(std::string *why) {
    if (!options_.line->Release(why)) return false;
    keyedBy_.reset();
    return true;
}

// The line drops in the settle time before the radio is tuned back, so no
// frame of the tune back reaches a radio still transmitting.
bool Transmitter::TuneBack(std::string *why) {
    if (!receive_) return true;
    if (!Keyed()) std::this_thread::sleep_for(options_.settle);
    if (!tune_(*receive_, why)) return false;
    receive_.reset();
    return true;
}

void Transmitter::Publish() {
    TransmitState state;
    if (HasLine()) state.line = ptt::Describe(options_.line->Setting());
    state.keyed = Keyed();
    state.keyedBy = keyedBy_.value_or(0);
    state.keyedSince = keyedSince_;
    state.split = split_.split;
    state.txFrequency = split_.txFrequency;
    state.txMode = split_.txMode;
    state.txFilter = split_.txFilter;
    sink_.Publish([state](RadioState &radio) { radio.transmit = state; },
                  {ChangeKind::Transmit, -1});
}

} // namespace kovd
