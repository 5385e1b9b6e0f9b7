// What the daemon knows about its radio, the commands that change it, the
// replies they get and the phases of its link. Shared by the core, the
// worker and every front door.
#ifndef KOVD_RADIO_STATE_H
#define KOVD_RADIO_STATE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/hostlib/record_bounds.h"
#include "tools/hostlib/record_layout.h"

namespace kovd {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

enum class LinkPhase {
    Opening,     // first KOVOpen under way
    Downloading, // the FT-990's status download under way
    Ready,       // serving
    Lost,        // the line hung up or the device went away; waiting for it
    Reopening,   // KOVOpen again after a loss or a refresh
    NoAnswer,    // the radio did not answer a download (or not believably); trying again
    Closed,      // shut down, or the first open failed
};
const char *LinkPhaseName(LinkPhase phase);
// Why a command that needs the radio cannot have it in this phase ("the
// line to the radio is lost", "no answer from the radio"); "" when Ready.
// The core's whole answer, values and all, is NotReady (command_rules.h).
std::string NotReadyText(LinkPhase phase);

// One VFO or memory channel, as the driver's cache and its memory image
// hold them.
struct Channel {
    int32_t frequency = 0; // Hz
    int32_t mode = 0;      // mode choice
    int32_t filter = 0;    // filter choice (FT-990)
    int32_t clarifier = 0; // Hz (FT-990)
    bool clarifierSwitchA = false;
    bool clarifierSwitchB = false;
    bool operator==(const Channel &) const = default;
};

// The driver's values as the core keeps them, and back.
Channel ChannelFrom(const hostlib::ChannelFields &fields);
hostlib::ChannelFields FieldsOf(const Channel &channel);

struct SMeterState {
    bool valid = false; // false until the first reading
    float reading = 0;  // the module's reading, 0..200
    int raw = 0;        // the radio's byte, 0..255
    double dbOverS9 = 0;
    WallTime at{};
};

// The transmitter as kovd keys it, and the split it emulates: the radio
// is tuned to the transmit values before the key and back after the unkey.
struct TransmitState {
    std::string line; // the PTT line ("rts:/dev/ttyUSB1"); empty: no --ptt
    bool keyed = false;
    uint64_t keyedBy = 0; // the client that keyed it (0: kovd itself)
    SteadyTime keyedSince{};
    bool split = false;
    int64_t txFrequency = 0; // 0: none stored yet
    std::optional<int32_t> txMode;
    std::optional<int32_t> txFilter;
};

using RadioBounds = hostlib::RecordBounds;
using ChoiceNames = hostlib::ChoiceNames;

struct RadioState {
    std::string moduleName; // "kov_ft99"
    std::string radioName;  // KOVGetDriverName
    std::string device;     // the serial device or "COM<n>"

    LinkPhase phase = LinkPhase::Opening;
    SteadyTime phaseSince{};
    // For a progress bar while Downloading: when it started and how long
    // it should take at the radio's line speed.
    SteadyTime downloadStarted{};
    std::chrono::milliseconds downloadExpected{0};
    // The state in words, as the service manager is told it ("serving the
    // Yaesu FT-990 on /dev/ttyUSB0", "waiting for /dev/ttyUSB0 to appear").
    std::string status;
    uint32_t lastError = 0; // KOVGetLastError after the last failed open or close
    std::string lastErrorMeaning;
    // KOVOpen has filled the record: the bounds below are known (before the
    // FT-990's status download ends).
    bool haveBounds = false;
    bool haveRecord = false; // a successful open has filled the values below
    // The first open has ended, believed or not: from here a command that
    // needs the radio is answered as the line stands, without waiting.
    bool firstOpenEnded = false;
    // The values below are from before a lost line or a download the radio
    // did not answer: not served until a download is believed again. (A
    // refresh keeps them current.)
    bool valuesStale = false;

    // The VFO the clients read and set (kovd's choice, V and the panel's
    // switch), and the VFO the radio has selected itself, which every set
    // reaches (radio_vfo.h): a set is made only while they are one.
    int currentVfo = 0;
    int radioVfo = 0;
    std::vector<Channel> vfos;     // two on the FT-990, one on the FT-736R
    std::vector<Channel> memories; // 90 on the FT-990, none on the FT-736R
    SMeterState smeter;
    TransmitState transmit;
    RadioBounds bounds;
    ChoiceNames names;

    uint64_t version = 0; // grows on every change

    const Channel &Current() const { return vfos.at(static_cast<size_t>(currentVfo)); }
};

// ---- Commands -------------------------------------------------------------

// What the worker must know of each kind of command; every command says its
// own (kKind), so that one without it does not compile.
struct CommandKind {
    bool setsVfo = false;   // sets one item of the current VFO
    bool setsEarly = false; // only sets: may be answered before it reaches the radio
    bool retunes = false;   // would move the radio off a transmission
    bool writes = false;    // may put frames on the line, so waits for the wire
};
constexpr CommandKind kVfoSet{true, true, true, true};

// Every set acts on the current VFO.
struct SetFrequency {
    static constexpr CommandKind kKind = kVfoSet;
    int64_t hertz = 0;
};
struct SetMode {
    static constexpr CommandKind kKind = kVfoSet;
    int32_t mode = 0;
    std::optional<int32_t> filter; // also set the filter (FT-990)
};
struct SetFilter {
    static constexpr CommandKind kKind = kVfoSet;
    int32_t filter = 0;
};
struct SetClarifier {
    static constexpr CommandKind kKind = kVfoSet;
    int32_t offset = 0;
};
struct SelectVfo {
    static constexpr CommandKind kKind{false, true, true, true};
    int vfo = 0;
};
// Writes the channel. Without values the current VFO is stored, as the
// radio itself stores it on the memory-write frame.
struct MemoryWrite {
    static constexpr CommandKind kKind{false, true, true, true};
    int channel = 0;
    std::optional<Channel> values;
};
struct MemoryRead {
    static constexpr CommandKind kKind{};
    int channel = 0;
};
// The current VFO takes the channel's frequency, mode, filter and clarifier
// offset, as the radio's own memory-to-VFO key does (the driver cannot set
// the clarifier's switches). An empty channel (0 Hz) is refused: it holds
// nothing to recall. Both doors' recalls are this one command.
struct MemoryRecall {
    static constexpr CommandKind kKind{false, true, true, true};
    int channel = 0;
};
struct ReadSMeter {
    static constexpr CommandKind kKind{false, false, false, true};
};
// Reopens the port and downloads the status again.
struct Refresh {
    static constexpr CommandKind kKind{};
};
// Keys or releases the PTT line for a client; with split on, the radio is
// tuned to the transmit values first and back after.
struct SetPtt {
    // T 0 only: a key is never answered early.
    static constexpr CommandKind kKind{false, true, false, false};
    bool on = false;
    uint64_t client = 0;
};
// A client has gone: the transmitter is released if it keyed it.
struct ClientGone {
    static constexpr CommandKind kKind{};
    uint64_t client = 0;
};
struct SetSplit {
    static constexpr CommandKind kKind{false, true, false, false};
    bool on = false;
};
// The split's transmit frequency, mode (and filter), each when given.
struct SetSplitValues {
    static constexpr CommandKind kKind{false, true, false, true}; // tunes while keyed
    std::optional<int64_t> hertz;
    std::optional<int32_t> mode;
    std::optional<int32_t> filter;
};

using Command =
    std::variant<SetFrequency, SetMode, SetFilter, SetClarifier, SelectVfo, MemoryWrite, MemoryRead,
                 MemoryRecall, ReadSMeter, Refresh, SetPtt, ClientGone, SetSplit, SetSplitValues>;
CommandKind KindOf(const Command &command);
std::string DescribeCommand(const Command &command);
// A set's value on the VFO (nothing for other commands): what the VFO will
// hold once the radio has taken it.
void ApplySet(const Command &command, Channel *vfo);
// The split's values after a SetSplit or SetSplitValues (nothing for other
// commands); a transmit frequency or mode turns split on. Split turned on
// with no transmit frequency yet starts from the receive frequency.
void ApplySplit(const Command &command, int32_t receiveFrequency, TransmitState *transmit);
// What the state will hold once the radio has taken a command answered
// before it reached the radio (during a refresh): the sets, the VFO chosen,
// a channel stored or recalled, the split.
void Anticipate(const Command &command, RadioState *state);

enum class ReplyCode {
    Ok,
    InvalidArgument, // out of the record's bounds, unknown choice
    NotAvailable,    // the radio has no such thing
    LinkDown,        // the line is lost or not yet open
    ShuttingDown,
};
const char *ReplyCodeName(ReplyCode code);

struct Reply {
    ReplyCode code = ReplyCode::Ok;
    std::string message; // empty when Ok
    std::optional<SMeterState> smeter;
    std::optional<Channel> channel;

    bool Ok() const { return code == ReplyCode::Ok; }
    static Reply Error(ReplyCode code, std::string message) {
        Reply reply;
        reply.code = code;
        reply.message = std::move(message);
        return reply;
    }
};

// ---- Change feed ----------------------------------------------------------

// Bounds: what the record offers, known once the port is open. Status: the
// state in words alone.
enum class ChangeKind { Vfo, SelectedVfo, Memory, SMeter, Link, Bounds, Transmit, Whole, Status };
struct Change {
    ChangeKind kind = ChangeKind::Whole;
    int index = -1; // the VFO or channel, where it applies
};

} // namespace kovd

#endif
