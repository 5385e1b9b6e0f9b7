#include "tools/kovd/transmitter.h"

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

Transmitter::Transmitter(StateSink &sink, TransmitOptions options, Tune tune, Current current)
    : sink_(sink), options_(std::move(options)), tune_(std::move(tune)),
      current_(std::move(current)) {}

void Transmitter::Announce() { Publish(); }

SteadyTime Transmitter::Now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

Reply Transmitter::Key(const SetPtt &command, bool ready) {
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
    if (split_ && txFrequency_ != 0) {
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
    if (!options_.line->Key(true, &why)) {
        std::string back;
        TuneBack(&back);
        Publish();
        return Reply::Error(ReplyCode::LinkDown, why);
    }
    keyedBy_ = command.client;
    keyedSince_ = Now();
    Log("PTT keyed by client " + std::to_string(command.client) +
        (receive_ ? " on the split's " + std::to_string(txFrequency_) + " Hz" : ""));
    Publish();
    return {};
}

Reply Transmitter::Gone(const ClientGone &command) {
    if (Keyed() && *keyedBy_ == command.client)
        Release("client " + std::to_string(command.client) + " that keyed it is gone");
    return {};
}

Reply Transmitter::Split(const SetSplit &command) {
    if (!HasLine()) return command.on ? NoLine("split is kovd's own, made at keying") : Reply{};
    if (command.on && txFrequency_ == 0) {
        // Until told otherwise, the transmit values are the receive ones.
        txFrequency_ = current_().frequency;
    }
    split_ = command.on;
    Publish();
    return {};
}

Reply Transmitter::SplitValues(const SetSplitValues &command) {
    if (!HasLine()) return NoLine("split is kovd's own, made at keying");
    if (!split_ && (command.hertz || command.mode)) {
        // A transmit frequency or mode turns split on (Hamlib 4.6's rule):
        // a tracker sets its uplink with I and never sends S 1.
        split_ = true;
        if (txFrequency_ == 0) txFrequency_ = current_().frequency;
        Log("split on: a transmit " + std::string(command.hertz ? "frequency" : "mode") +
            " was set");
    }
    if (command.hertz) txFrequency_ = *command.hertz;
    if (command.mode) {
        txMode_ = command.mode;
        txFilter_ = command.filter;
    }
    std::string why;
    // Already on the transmit side: follow at once (a tracker's uplink).
    if (Keyed() && receive_ && !tune_(TransmitValues(*receive_), &why))
        return Reply::Error(ReplyCode::LinkDown, why);
    Publish();
    return {};
}

VfoState Transmitter::TransmitValues(const VfoState &receive) const {
    VfoState tx = receive;
    tx.frequency = static_cast<int32_t>(txFrequency_);
    if (txMode_) tx.mode = *txMode_;
    if (txFilter_) tx.filter = *txFilter_;
    return tx;
}

void Transmitter::Release(const std::string &why) {
    if (!Keyed()) return;
    Log("PTT released: " + why);
    std::string problem;
    if (!Unkey(&problem) || !TuneBack(&problem)) Log(problem);
    Publish();
}

void Transmitter::LineLost() {
    if (!Keyed()) return;
    Log("PTT released: the radio link is lost");
    std::string problem;
    if (!Unkey(&problem)) Log(problem);
    Publish();
}

void Transmitter::AfterReopen() {
    if (Keyed() || !receive_) return;
    std::string problem;
    if (TuneBack(&problem))
        Log("back on the receive frequency after the reopen");
    else
        Log("cannot tune back to the receive frequency: " + problem);
}

void Transmitter::CheckLimit() {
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

bool Transmitter::TuneBack(std::string *why) {
    if (!receive_) return true;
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
    state.split = split_;
    state.txFrequency = txFrequency_;
    state.txMode = txMode_;
    state.txFilter = txFilter_;
    sink_.Publish([state](RadioState &radio) { radio.transmit = state; },
                  {ChangeKind::Transmit, -1});
}

} // namespace kovd
