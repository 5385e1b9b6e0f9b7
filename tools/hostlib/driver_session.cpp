/*
 * Runs one driver port from opening to closing and turns the driver's raw records and items into
 * the host's own types. The driver is reached through the Call methods. record_ is the buffer
 * handed to its open and status calls, and Current and RecordProblem read from it, while opened_
 * keeps the record as opening left it, for Bounds. Open comes first; on an FT-990 the first status
 * query after it downloads, and later ones also choose the VFO. TrustDownload ties these together:
 * it checks a download and, if it looks wrong, reopens the port and tries once more.
 */
#include "tools/hostlib/driver_session.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "tools/hostlib/status_check.h"

namespace hostlib {

// The driver's CLOCK_MONOTONIC nanoseconds become a steady_clock time as they are, which relies on
// steady_clock running on that same clock, as it does on Linux. A negative answer means unknown.
std::optional<std::chrono::steady_clock::time_point> DriverSession::WireIdleAt() const {
    if (!open_) return std::nullopt;
    const int64_t idle = CallWireIdle(handle_);
    if (idle < 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(idle));
}

namespace {

// KOVQueryStatus writes the VFO byte only when it answers from its copies;
// this value shows that it did not.
constexpr uint8_t kVfoByteUnwritten = 0xFF;

// KOVQueryData leaves the buffer alone for an item it does not serve.
constexpr unsigned char kUntouchedFill = 0xA5;

// Where the VFO choice lies in the raw record, so that QueryStatus can set it in record_ without
// copying the whole record out and back.
constexpr size_t kVfoValueOffset =
    offsetof(Ft990TransceiverRecord, Vfo) + offsetof(ShortItem, Value);

// The shape of the item a data-item code addresses.
ItemShape ShapeOf(uint8_t code) {
    // Codes not listed count as Short, so a new item of another shape needs its case here, or
    // SetItem and QueryItem would use too small a structure.
    switch (code) {
    case ITEM_FREQUENCY:
        return ItemShape::Range;
    case ITEM_CLARIFIER_A:
    case ITEM_CLARIFIER_B:
        return ItemShape::Offset;
    default:
        return ItemShape::Short;
    }
}

// Copies instead of casting the pointer, which avoids alignment and aliasing trouble. The caller
// must have at least sizeof(Record) bytes behind bytes.
template <typename Record> Record Read(const unsigned char *bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

} // namespace

ChoiceNames DriverSession::Names() const {
    ChoiceNames names;
    const StringTables &strings = Strings();
    names.modes = strings.Choices(kModeNamesId);
    if (IsFt990()) {
        names.filters = strings.Choices(kFilterNamesId);
        names.vfos = strings.Choices(kVfoNamesId);
    }
    return names;
}

// The port must fit in a byte, as it is narrowed for the call. After a failure the session is not
// open and handle_ must not be used.
OpenResult DriverSession::Open(int port) {
    std::memset(record_, 0, sizeof record_);
    port_ = port;
    const OpenResult result = CallOpen(static_cast<uint8_t>(port), record_);
    open_ = result.opened;
    if (!result.opened) return result;
    handle_ = result.handle;
    statusQueried_ = false;
    selectedVfo_ = 0;
    // Kept apart because status queries are handed record_ itself, while Bounds wants the limits
    // and counts as they were on opening.
    std::memcpy(opened_, record_, sizeof opened_);
    return result;
}

// Does nothing on a port that is not open. The session counts as closed even when the driver
// reports a failure, so the handle is not closed a second time.
CloseResult DriverSession::Close() {
    CloseResult result;
    if (!open_) return result;
    result.closed = CallClose(handle_) != 0;
    open_ = false;
    result.error = CallGetLastError();
    return result;
}

std::string DriverSession::Reload() {
    // The open handle belongs to the loaded driver and would mean nothing to a fresh one.
    if (open_) return "the driver cannot be reloaded while its port is open";
    return ReloadDriver();
}

bool DriverSession::LineAlive(const std::string &devicePath, std::string *why) const {
    if (!open_) {
        *why = "the port is not open";
        return false;
    }
    return LineIntact(handle_, devicePath, why);
}

RecordBounds DriverSession::Bounds() const {
    RecordBounds bounds;
    // Both records start with the same filter, frequency and mode items.
    const auto common = Read<Ft736TransceiverRecord>(opened_);
    bounds.frequencyLow = common.Frequency.Low;
    bounds.frequencyHigh = common.Frequency.High;
    if (IsFt990()) {
        const auto record = Read<Ft990TransceiverRecord>(opened_);
        bounds.hasClarifier = record.Clarifier.Kind != KIND_NOT_OFFERED;
        bounds.clarifierLow = record.Clarifier.Low;
        bounds.clarifierHigh = record.Clarifier.High;
        bounds.filterCount = record.Filter.Count;
        bounds.vfoCount = record.Vfo.Count;
        bounds.memoryChannels = kFt990MemoryChannels;
    }
    // The FT-990 names twelve modes but counts eleven; the last one
    // (PKT(FM)) is a real setting, so the names decide.
    const int named = static_cast<int>(Names().modes.size());
    // The larger of the two counts wins: 11 counted and 12 named give 12.
    bounds.modeCount = std::max<int>(common.Mode.Count, named);
    return bounds;
}

ChannelFields DriverSession::Current() const {
    if (IsFt990()) return ReadChannelFields(Read<Ft990TransceiverRecord>(record_));
    const auto record = Read<Ft736TransceiverRecord>(record_);
    ChannelFields fields;
    fields.frequency = record.Frequency.Value;
    fields.mode = record.Mode.Value;
    return fields;
}

// Open clears statusQueried_ and the first QueryStatus sets it, so this holds once per opening.
bool DriverSession::NextQueryDownloads() const { return open_ && IsFt990() && !statusQueried_; }

// Asks for the status and, on an FT-990, selects a VFO by writing it into the record first; other
// radios ignore vfo. Without a vfo the record goes out with the choice it already holds. The port
// must be open.
StatusAnswer DriverSession::QueryStatus(std::optional<int32_t> vfo) {
    if (vfo && IsFt990()) std::memcpy(record_ + kVfoValueOffset, &*vfo, sizeof *vfo);
    // Has to be asked before the flag is set on the next line, or no query would ever count as the
    // download.
    const bool downloads = NextQueryDownloads();
    statusQueried_ = true;
    uint8_t vfoByte = kVfoByteUnwritten;
    StatusAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    answer.result = CallQueryStatus(handle_, &vfoByte, record_);
    answer.took = std::chrono::steady_clock::now() - start;
    // The FT-990's driver leaves the VFO byte alone on the call that downloads.
    answer.downloaded = downloads && vfoByte == kVfoByteUnwritten;
    // A written byte names the VFO the driver answered for. After a download VFO 0 is assumed, and
    // in any other case the previous selection stands.
    if (vfoByte != kVfoByteUnwritten) {
        answer.vfo = vfoByte;
        selectedVfo_ = vfoByte;
    } else if (answer.downloaded) {
        selectedVfo_ = 0;
    }
    return answer;
}

// On an FT-990 the first query fetches with VFO 0 and the second one selects keepVfo. The second
// is sent even for 0, since a downloading call does not report a VFO.
void DriverSession::Download(int keepVfo) {
    if (!IsFt990()) {
        (void)QueryStatus();
        return;
    }
    (void)QueryStatus(0);
    SelectVfo(keepVfo);
}

void DriverSession::SelectVfo(int vfo) { (void)QueryStatus(vfo); }

ChannelFields DriverSession::ReadVfo(int vfo) {
    const int selected = selectedVfo_;
    SelectVfo(vfo);
    // Taken before the switch back, because that query is handed record_ again.
    const ChannelFields fields = Current();
    if (selected != vfo) SelectVfo(selected);
    return fields;
}

std::string DriverSession::RecordProblem() const {
    if (!IsFt990()) return {};
    std::string why;
    if (PlausibleFt990Record(Read<Ft990TransceiverRecord>(record_), &why)) return {};
    return why;
}

// Looks at both VFOs in turn, stops at the first problem and returns it as a sentence, or empty
// when there is none. The checks go through record_, so each VFO has to be selected before it is
// read.
std::string DriverSession::DownloadProblem() {
    if (!IsFt990()) return {};
    const int selected = selectedVfo_;
    std::string problem;
    for (int vfo = 0; vfo < 2 && problem.empty(); ++vfo) {
        SelectVfo(vfo);
        const std::string name = vfo == 0 ? "VFO A" : "VFO B";
        // No FT-990 tunes to 0 Hz: 0 Hz means nothing came back.
        if (Current().frequency == 0)
            problem = name + " reads 0 Hz: the radio did not answer";
        else if (const std::string why = RecordProblem(); !why.empty())
            problem = name + ": " + why;
    }
    // Reached after a problem too, so the caller's VFO is selected again either way.
    SelectVfo(selected);
    return problem;
}

// Returns at once when problem() finds nothing. Otherwise it closes, optionally reloads the
// driver, reopens, downloads again and asks problem() a second time; there is no third try. A good
// retry leaves the port open, while ReopenFailed and Distrusted leave it closed. The reopening and
// reload hooks may be empty, but download must be set.
DownloadVerdict DriverSession::TrustDownload(const std::function<std::string()> &problem,
                                             const RetryHooks &hooks) {
    DownloadVerdict verdict;
    std::string why = problem();
    if (why.empty()) return verdict;
    if (hooks.reopening) hooks.reopening(why);
    (void)Close();
    // Runs after the close, as Reload refuses while the port is open. A failure here gives its
    // reason in why, a failed open gives a code in openError.
    if (hooks.reload) {
        verdict.why = hooks.reload();
        if (!verdict.why.empty()) {
            verdict.outcome = DownloadVerdict::Outcome::ReopenFailed;
            return verdict;
        }
    }
    const OpenResult reopened = Open(port_);
    if (!reopened.opened) {
        verdict.outcome = DownloadVerdict::Outcome::ReopenFailed;
        verdict.openError = reopened.error;
        return verdict;
    }
    // Opening again cleared the record and the first-query flag, so there is nothing to judge
    // until a new download.
    hooks.download();
    why = problem();
    if (why.empty()) return verdict;
    (void)Close();
    verdict.outcome = DownloadVerdict::Outcome::Distrusted;
    verdict.why = why;
    return verdict;
}

// Sends a zeroed item with just Value set, in the structure that fits the code.
uint32_t DriverSession::SetItem(uint8_t code, int32_t value) {
    switch (ShapeOf(code)) {
    case ItemShape::Range: {
        RangeItem item{};
        item.Value = value;
        return CallSetData(handle_, code, &item);
    }
    case ItemShape::Offset: {
        OffsetItem item{};
        item.Value = value;
        return CallSetData(handle_, code, &item);
    }
    case ItemShape::Short:
        break;
    }
    ShortItem item{};
    item.Value = value;
    return CallSetData(handle_, code, &item);
}

// Tells an item the driver served from one it left alone by filling the buffer with a pattern
// beforehand. If all bytes of the item's shape still hold 0xA5, answered is false and value is
// merely that pattern, so test answered first.
ItemAnswer DriverSession::QueryItem(uint8_t code) {
    // Room for the largest item.
    static_assert(sizeof(OffsetItem) >= sizeof(RangeItem) && sizeof(RangeItem) > sizeof(ShortItem));
    alignas(8) unsigned char buffer[sizeof(OffsetItem)];
    std::memset(buffer, kUntouchedFill, sizeof buffer);
    ItemAnswer answer;
    answer.result = CallQueryData(handle_, code, buffer);
    const ItemShape shape = ShapeOf(code);
    // Compares only the item's own size: the rest of the buffer keeps the pattern even after a
    // good answer to a smaller item.
    answer.answered = !std::all_of(buffer, buffer + ItemSize(shape),
                                   [](unsigned char byte) { return byte == kUntouchedFill; });
    switch (shape) {
    case ItemShape::Range:
        answer.value = Read<RangeItem>(buffer).Value;
        break;
    case ItemShape::Offset: {
        const auto item = Read<OffsetItem>(buffer);
        answer.value = item.Value;
        answer.switchA = item.SwitchA;
        answer.switchB = item.SwitchB;
        break;
    }
    case ItemShape::Short:
        answer.value = Read<ShortItem>(buffer).Value;
        break;
    }
    return answer;
}

// Uses a buffer of its own, so record_ and the current VFO's values stay as they are. *fields is
// written only when the driver returns 1; with any other result it keeps what it held.
uint32_t DriverSession::ReadMemory(int channel, ChannelFields *fields) {
    alignas(8) unsigned char buffer[sizeof record_] = {};
    const uint32_t result = CallQueryMemory(handle_, static_cast<uint32_t>(channel), buffer);
    if (result == 1) *fields = ReadChannelFields(Read<Ft990TransceiverRecord>(buffer));
    return result;
}

uint32_t DriverSession::WriteMemory(int channel, const ChannelFields &fields) {
    // The carrier is a copy of the host's record, as a host sends it; bytes
    // past the carrier's fields stay the record's.
    alignas(8) unsigned char buffer[sizeof record_];
    std::memcpy(buffer, record_, sizeof buffer);
    // The fields are changed in a typed copy that is then laid back over the buffer, so record_
    // itself does not take on the channel's values.
    auto carrier = Read<Ft990TransceiverRecord>(buffer);
    WriteChannelFields(fields, &carrier);
    std::memcpy(buffer, &carrier, sizeof carrier);
    return CallSetMemory(handle_, static_cast<uint32_t>(channel), buffer);
}

// Asks the driver once and derives both the raw value and the dB figure from that one reading, so
// that the three belong together.
SMeterReading DriverSession::ReadSMeter() {
    SMeterReading meter;
    meter.reading = CallQuerySMeter(handle_);
    meter.raw = SMeterRaw(meter.reading);
    meter.dbOverS9 = scale_.Db(meter.reading);
    return meter;
}

} // namespace hostlib
