// The transmitter as kovd keys it, on the worker thread: the PTT line, who
// keyed it and since when, the split kovd emulates (tune to the transmit
// values, then key; unkey, then tune back) and every way out: the keying
// client gone, another client's unkey, the line to the radio lost, the
// time limit, shutdown. Whatever it learns goes to the core's
// TransmitState.
#ifndef KOVD_TRANSMITTER_H
#define KOVD_TRANSMITTER_H

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/kovd/link_keeper.h"
#include "tools/kovd/ptt/transmit_line.h"
#include "tools/kovd/radio_state.h"

namespace kovd {

constexpr std::chrono::seconds kDefaultTransmitLimit{300};

// The radio's time to take a frame that has crossed the wire before the
// line keys, and the line's time to drop before the radio is tuned back
// (--ptt-delay).
constexpr std::chrono::milliseconds kDefaultPttDelay{30};

struct TransmitOptions {
    std::shared_ptr<ptt::TransmitLine> line; // none: no --ptt
    std::chrono::seconds limit = kDefaultTransmitLimit;
    std::chrono::milliseconds settle = kDefaultPttDelay;
    std::function<SteadyTime()> now; // the clock of the limit; empty: steady_clock
};

class Transmitter {
public:
    // Tunes the current VFO to the values; false and *why when the radio
    // did not take them or the line was lost.
    using Tune = std::function<bool(const Channel &to, std::string *why)>;
    // What the radio's current VFO holds now.
    using Current = std::function<Channel()>;
    // When the bytes written to the radio so far have crossed the wire
    // (nullopt: unknown, taken as now).
    using WireIdle = std::function<std::optional<SteadyTime>()>;
    // Whether the key is still wanted: its asker is there and in time.
    using StillWanted = std::function<bool(std::string *why)>;

    Transmitter(StateSink &sink, TransmitOptions options, Tune tune, Current current,
                WireIdle wireIdle);
    Transmitter(const Transmitter &) = delete;
    Transmitter &operator=(const Transmitter &) = delete;

    // The line's name to the core, once at start.
    void Announce();

    bool HasLine() const { return options_.line != nullptr; }
    bool Keyed() const { return keyedBy_.has_value(); }

    // The commands, in queue order with every other radio command. Keying
    // needs a ready line (`ready`) and keys only once the transmit values
    // have crossed the wire and the radio has had the settle time, and only
    // when `wanted` still says so then; releasing never waits.
    Reply Key(const SetPtt &command, bool ready, const StillWanted &wanted);
    Reply Gone(const ClientGone &command);
    Reply Split(const SetSplit &command);
    // The keying client's own values follow at once while it transmits on
    // the split; another client's wait for the next key. Setting a
    // transmit frequency or mode turns split on.
    Reply SplitValues(const SetSplitValues &command, uint64_t client);

    // Unkeys, and tunes back when the radio was tuned for the split (and
    // the unkey worked). Logs why. Does nothing when not keyed.
    void Release(const std::string &why);
    // The line to the radio is gone: unkey only; the tune back waits for
    // the line (AfterReopen).
    void LineLost();
    void AfterReopen();
    // Releases after the time limit of one transmission.
    void CheckLimit();
    // When the limit falls, while keyed.
    std::optional<SteadyTime> LimitDeadline() const;

private:
    SteadyTime Now() const;
    // Waits until the bytes written so far have crossed the wire, and the
    // settle time after.
    void Settle() const;
    bool Unkey(std::string *why);
    bool TuneBack(std::string *why);
    void Publish();
    Channel TransmitValues(const Channel &receive) const;

    StateSink &sink_;
    TransmitOptions options_;
    Tune tune_;
    Current current_;
    WireIdle wireIdle_;
    std::optional<uint64_t> keyedBy_; // set while kovd holds the line keyed
    SteadyTime keyedSince_{};
    TransmitState split_; // the split and its transmit values
    // The receive values, while the radio is tuned to the transmit ones.
    std::optional<Channel> receive_;
};

} // namespace kovd

#endif
