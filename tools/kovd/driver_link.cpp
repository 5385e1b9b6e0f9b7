/*
 * Drives one radio through its module's entry points and turns the record they fill into the
 * daemon's own types. Open sets the handle the other calls pass on and copies the fresh record to
 * fixed_, from which Bounds reads the limits. After that, Download and SelectVfo refresh record_,
 * and the setters send one item and then refresh it too. On the FT-990 record_ shows one VFO at a
 * time, tracked by selectedVfo_, so a method that looks at the other VFO has to switch back.
 */
#include "tools/kovd/driver_link.h"

#include "tools/hostlib/record_layout.h"
#include "tools/hostlib/status_check.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kovd {

namespace {

// The assertion stops the build if a record type used here outgrows KOV_FT736_RECORD_SIZE.
template <typename Record> Record &As(unsigned char *bytes) {
    static_assert(sizeof(Record) <= KOV_FT736_RECORD_SIZE);
    return *reinterpret_cast<Record *>(bytes);
}

} // namespace

// The layout is read through module_, because the parameter is already empty after the move. This
// needs module_ to be declared before ft990_, as members are initialised in declaration order.
DriverLink::DriverLink(std::unique_ptr<hostlib::DriverModule> module)
    : module_(std::move(module)), ft990_(module_->Layout() == &hostlib::Ft990Layout()) {}

DriverLink::~DriverLink() = default;

std::string DriverLink::RadioName() const {
    const char *name = module_->Entry().getDriverName();
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    return name != nullptr ? name : "";
}

ChoiceNames DriverLink::Names() const {
    ChoiceNames names;
    const hostlib::StringTables &strings = module_->Strings();
    names.modes = strings.Choices(hostlib::kModeNamesId);
    if (ft990_) {
        names.filters = strings.Choices(hostlib::kFilterNamesId);
        names.vfos = strings.Choices(hostlib::kVfoNamesId);
    }
    return names;
}

DriverLink::OpenResult DriverLink::Open(int port) {
    // Clears whatever an earlier open left in the record.
    std::memset(record_, 0, sizeof record_);
    // OpenPort closes what a failed KOVOpen leaves open, so retries leak nothing.
    const hostlib::OpenResult opened = module_->OpenPort(static_cast<uint8_t>(port), record_);
    OpenResult result;
    result.ok = opened.opened;
    result.lastError = opened.error;
    // Set before the early return, so a failed reopen also marks the link as closed.
    open_ = opened.opened;
    if (!opened.opened) return result;
    handle_ = opened.handle;
    selectedVfo_ = 0;
    // Later queries write to record_ again; this copy keeps the bounds as they were at open.
    std::memcpy(fixed_, record_, sizeof fixed_);
    return result;
}

std::string DriverLink::CheckDownload() {
    // Only the FT-990 is checked; for the other radio an empty string means no objection, not a
    // passed test.
    if (!ft990_) return {};
    const int selected = selectedVfo_;
    std::string problem;
    for (int vfo = 0; vfo < 2 && problem.empty(); ++vfo) {
        SelectVfo(vfo);
        const auto &record = As<Ft990TransceiverRecord>(record_);
        const std::string name = vfo == 0 ? "VFO A" : "VFO B";
        std::string why;
        // No FT-990 tunes to 0 Hz: 0 Hz means nothing came back.
        if (record.Frequency.Value == 0)
            problem = name + " reads 0 Hz: the radio did not answer";
        else if (!hostlib::PlausibleFt990Record(record, &why))
            problem = name + ": " + why;
    }
    // The loop ends without returning, so the earlier selection comes back whether or not a
    // problem was found.
    SelectVfo(selected);
    return problem;
}

RadioBounds DriverLink::Bounds() const {
    RadioBounds bounds;
    // Both radios are read through the FT-736 struct here, which holds only while Frequency and
    // Mode sit at the same offsets in both records.
    const auto &common = *reinterpret_cast<const Ft736TransceiverRecord *>(fixed_);
    bounds.frequencyLow = common.Frequency.Low;
    bounds.frequencyHigh = common.Frequency.High;
    if (ft990_) {
        const auto &record = *reinterpret_cast<const Ft990TransceiverRecord *>(fixed_);
        bounds.hasClarifier = record.Clarifier.Kind != KIND_NOT_OFFERED;
        bounds.clarifierLow = record.Clarifier.Low;
        bounds.clarifierHigh = record.Clarifier.High;
        bounds.filterCount = record.Filter.Count;
        bounds.vfoCount = record.Vfo.Count;
        bounds.memoryChannels = 90;
    }
    // The FT-990 names twelve modes but counts eleven; the last one
    // (PKT(FM)) is a real setting, so the names decide.
    const int named = static_cast<int>(Names().modes.size());
    // Without mode names in the module, named is 0 and the record's own count stands.
    bounds.modeCount = std::max<int>(common.Mode.Count, named);
    return bounds;
}

void DriverLink::Download(int keepVfo) {
    if (!ft990_) {
        module_->Entry().queryStatus(handle_, nullptr, record_);
        return;
    }
    // The first call after an open downloads; the VFO byte is written
    // only by later calls.
    uint8_t vfoByte = 0;
    As<Ft990TransceiverRecord>(record_).Vfo.Value = 0;
    module_->Entry().queryStatus(handle_, &vfoByte, record_);
    // The query above asked for VFO 0, so that is what record_ holds until the next line switches
    // to the VFO the caller wants.
    selectedVfo_ = 0;
    SelectVfo(keepVfo);
}

void DriverLink::SelectVfo(int vfo) {
    if (!ft990_) {
        module_->Entry().queryStatus(handle_, nullptr, record_);
        return;
    }
    uint8_t vfoByte = 0;
    // Vfo.Value is an input here: it tells the driver which VFO to show, so it must be set before
    // the call.
    As<Ft990TransceiverRecord>(record_).Vfo.Value = vfo;
    module_->Entry().queryStatus(handle_, &vfoByte, record_);
    selectedVfo_ = vfo;
}

// Makes no driver call; it reports the VFO last selected into record_. On the FT-736 only
// frequency and mode are filled, and the other fields keep their defaults.
VfoState DriverLink::CurrentFromCache() {
    VfoState vfo;
    if (ft990_) {
        const auto &record = As<Ft990TransceiverRecord>(record_);
        vfo.frequency = record.Frequency.Value;
        vfo.mode = record.Mode.Value;
        vfo.filter = record.Filter.Value;
        vfo.clarifier = record.Clarifier.Value;
        vfo.clarifierSwitchA = record.Clarifier.SwitchA != 0;
        vfo.clarifierSwitchB = record.Clarifier.SwitchB != 0;
    } else {
        const auto &record = As<Ft736TransceiverRecord>(record_);
        vfo.frequency = record.Frequency.Value;
        vfo.mode = record.Mode.Value;
    }
    return vfo;
}

VfoState DriverLink::ReadVfo(int vfo) {
    const int selected = selectedVfo_;
    SelectVfo(vfo);
    // Copied out before the selection is restored, because SelectVfo has the driver fill record_
    // again.
    const VfoState state = CurrentFromCache();
    if (selected != vfo) SelectVfo(selected);
    return state;
}

MemoryChannel DriverLink::ReadMemory(int channel) {
    // A separate record keeps the channel's data out of record_, which goes on showing the
    // selected VFO.
    Ft990TransceiverRecord carrier{};
    module_->Entry().queryMemory(handle_, static_cast<uint32_t>(channel), &carrier);
    const hostlib::ChannelFields fields = hostlib::ReadChannelFields(carrier);
    MemoryChannel result;
    result.frequency = fields.frequency;
    result.mode = fields.mode;
    result.filter = fields.filter;
    result.clarifier = fields.clarifier;
    result.clarifierSwitchA = fields.switchA != 0;
    result.clarifierSwitchB = fields.switchB != 0;
    return result;
}

void DriverLink::SetFrequency(int32_t hertz) {
    RangeItem item{};
    item.Value = hertz;
    module_->Entry().setData(handle_, ITEM_FREQUENCY, &item);
    // Queries the same VFO again so that record_ holds what the driver now reports, not merely the
    // value asked for. The other setters end the same way.
    SelectVfo(selectedVfo_);
}

void DriverLink::SetMode(int32_t mode) {
    ShortItem item{};
    item.Value = mode;
    module_->Entry().setData(handle_, ITEM_MODE, &item);
    SelectVfo(selectedVfo_);
}

void DriverLink::SetFilter(int32_t filter) {
    ShortItem item{};
    item.Value = filter;
    module_->Entry().setData(handle_, ITEM_FILTER, &item);
    SelectVfo(selectedVfo_);
}

void DriverLink::SetClarifier(int32_t offset) {
    // Only the offset is filled in, so both switches go out as 0 in this item.
    OffsetItem item{};
    item.Value = offset;
    module_->Entry().setData(handle_, ITEM_CLARIFIER_A, &item);
    SelectVfo(selectedVfo_);
}

void DriverLink::WriteMemory(int channel, const MemoryChannel &values) {
    Ft990TransceiverRecord carrier{};
    hostlib::ChannelFields fields;
    fields.frequency = values.frequency;
    fields.mode = values.mode;
    fields.filter = values.filter;
    fields.clarifier = values.clarifier;
    // Switches are written as 1 or 0, while ReadMemory takes any nonzero value as on.
    fields.switchA = values.clarifierSwitchA ? 1 : 0;
    fields.switchB = values.clarifierSwitchB ? 1 : 0;
    hostlib::WriteChannelFields(fields, &carrier);
    module_->Entry().setMemory(handle_, static_cast<uint32_t>(channel), &carrier);
}

float DriverLink::ReadSMeter() { return module_->Entry().querySMeter(handle_); }

DriverLink::OpenResult DriverLink::Close() {
    OpenResult result;
    // A second Close returns here without reaching the module.
    if (!open_) return result;
    result.ok = module_->Entry().close(handle_) != 0;
    result.lastError = module_->Entry().getLastError();
    // Cleared even when the module reports a failure, so the same handle is not closed twice.
    open_ = false;
    return result;
}

bool DriverLink::LineAlive(const std::string &devicePath, std::string *why) const {
    if (!open_) {
        *why = "the port is not open";
        return false;
    }
    // The handle serves as a file descriptor. No events are requested because poll reports
    // hang-up, error and invalid descriptor unasked, and the zero timeout keeps the check from
    // blocking.
    pollfd line{static_cast<int>(handle_), 0, 0};
    if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        *why = (line.revents & POLLHUP) != 0 ? "the line hung up" : "the port reports an error";
        return false;
    }
    struct stat info {};
    // A device node can disappear while its descriptor is still open, so the path is checked as
    // well; an empty path skips this.
    if (!devicePath.empty() && stat(devicePath.c_str(), &info) != 0) {
        *why = devicePath + " is gone";
        return false;
    }
    return true;
}

uint32_t DriverLink::LastError() const { return module_->Entry().getLastError(); }

} // namespace kovd
