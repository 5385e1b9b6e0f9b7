#include "tools/kovhost/host_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "tools/kovhost/help_text.h"
#include "tools/kovhost/text_table.h"

namespace kovhost {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// KOVQueryStatus writes the VFO byte only when it answers from its copies;
// this value shows that it did not.
constexpr uint8_t kVfoByteUnwritten = 0xFF;

// KOVQueryData leaves the buffer alone for an item it does not serve.
constexpr unsigned char kUntouchedFill = 0xA5;

constexpr size_t kVfoValueOffset =
    offsetof(Ft990TransceiverRecord, Vfo) + offsetof(ShortItem, Value);

// Sleeps in slices so that Ctrl-C ends the wait soon.
void InterruptibleSleep(int milliseconds) {
    constexpr int kSliceMs = 50;
    while (milliseconds > 0 && !InterruptRequested()) {
        const int slice = std::min(milliseconds, kSliceMs);
        timespec wait{0, static_cast<long>(slice) * 1000000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR && !InterruptRequested()) {
        }
        milliseconds -= slice;
    }
}

struct ItemTarget {
    uint8_t code;
    const char *recordItem; // the record item the data item addresses
    const char *word;       // for messages
};

ItemTarget TargetOf(DataItem item) {
    switch (item) {
    case DataItem::Frequency:
        return {ITEM_FREQUENCY, "Frequency", "frequency"};
    case DataItem::Mode:
        return {ITEM_MODE, "Mode", "mode"};
    case DataItem::Filter:
        return {ITEM_FILTER, "Filter", "filter"};
    case DataItem::ClarifierA:
        return {ITEM_CLARIFIER_A, "Clarifier", "clarifier"};
    case DataItem::ClarifierB:
        return {ITEM_CLARIFIER_B, "Clarifier", "clarifier"};
    }
    return {0, "", ""};
}

std::string JoinNames(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string ChannelSummary(const ChannelFields &fields, const StringTables &strings) {
    return DescribeHertz(fields.frequency) + ", clarifier " + DescribeHertz(fields.clarifier) +
           ", switches A " + OnOff(fields.switchA) + " B " + OnOff(fields.switchB) + ", mode " +
           DescribeChoice(strings, kModeNamesId, fields.mode) + ", filter " +
           DescribeChoice(strings, kFilterNamesId, fields.filter);
}

} // namespace

void RequestInterrupt() { g_interrupted = 1; }
bool InterruptRequested() { return g_interrupted != 0; }
void ClearInterrupt() { g_interrupted = 0; }

HostSession::HostSession(const DriverModule &module, std::ostream &out, std::ostream &err,
                         SessionOptions options)
    : module_(module), out_(out), err_(err), options_(options) {}

void HostSession::Echo(const std::string &commandText) {
    if (options_.echo) out_ << "\nkovhost> " << commandText << "\n";
}

std::string HostSession::Run(const Command &command) {
    std::string error;
    switch (command.verb) {
    case CommandVerb::Open:
        error = Open(command.port);
        break;
    case CommandVerb::Close:
        error = Close();
        break;
    case CommandVerb::Status:
        error = Status(command);
        break;
    case CommandVerb::Record:
        error = ShowRecord(command.allItems);
        break;
    case CommandVerb::Set:
        error = Set(command);
        break;
    case CommandVerb::Get:
        error = Get(command.item);
        break;
    case CommandVerb::MemWrite:
        error = MemWrite(command);
        break;
    case CommandVerb::MemRead:
        error = MemRead(command.channel);
        break;
    case CommandVerb::MemList:
        error = MemList(command.channel, command.lastChannel);
        break;
    case CommandVerb::SMeter:
        error = SMeter(command);
        break;
    case CommandVerb::LastError: {
        const uint32_t code = module_.Entry().getLastError();
        out_ << "last error: " << code << " (" << ErrorMeaning(code) << ")\n";
        break;
    }
    case CommandVerb::Exports:
        error = Exports();
        break;
    case CommandVerb::Strings:
        error = Strings();
        break;
    case CommandVerb::Name: {
        const char *name = module_.Entry().getDriverName();
        out_ << (name != nullptr ? name : "(no name)") << "\n";
        break;
    }
    case CommandVerb::Sleep:
        InterruptibleSleep(command.sleepMs);
        break;
    case CommandVerb::Help:
        if (command.topic.empty()) {
            out_ << CommandReference();
        } else if (const auto help = CommandHelp(command.topic)) {
            out_ << *help;
        } else {
            error = "no command '" + command.topic + "' (type 'help' for the list)";
        }
        break;
    case CommandVerb::Quit:
        quit_ = true;
        break;
    }
    out_.flush();
    return error;
}

std::string HostSession::Finish() {
    if (!open_) return {};
    if (options_.keepOpen) {
        Say("leaving COM" + std::to_string(port_) + " open");
        return {};
    }
    return Close();
}

void HostSession::Say(const std::string &text) {
    if (!options_.quiet) out_ << text << "\n";
    out_.flush();
}

std::string HostSession::RequireOpen() const {
    if (!open_) return "no port is open: use 'open PORT' first";
    return {};
}

std::vector<DecodedItem> HostSession::DecodedRecord() const {
    return DecodeRecord(*module_.Layout(), {record_, module_.Layout()->size});
}

std::string HostSession::Open(int port) {
    if (open_) return "COM" + std::to_string(port_) + " is already open: close it first";
    if (module_.Layout() == nullptr)
        return "kovhost does not know the record of module '" + module_.ModuleName() +
               "' (it knows kov_ft99 and kov_ft73)";
    uint32_t handle = 0;
    std::memset(record_, 0, sizeof record_);
    const uint32_t opened = module_.Entry().open(&handle, static_cast<uint8_t>(port), record_);
    haveRecord_ = true;
    if (opened == 0) {
        const uint32_t code = module_.Entry().getLastError();
        return "cannot open COM" + std::to_string(port) + ": KOVOpen failed with " +
               DescribeError(code);
    }
    open_ = true;
    handle_ = handle;
    port_ = port;
    Say("opened COM" + std::to_string(port));
    return {};
}

std::string HostSession::Close() {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const uint32_t closed = module_.Entry().close(handle_);
    // The handle is spent either way.
    open_ = false;
    if (closed == 0) {
        return "closing COM" + std::to_string(port_) + " failed: KOVClose returned 0, " +
               DescribeError(module_.Entry().getLastError());
    }
    Say("closed COM" + std::to_string(port_));
    return {};
}

std::string HostSession::Status(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const RecordLayout &layout = *module_.Layout();
    if (command.vfo) {
        const DecodedItem *vfo = FindNamedItem(DecodedRecord(), "Vfo");
        if (vfo == nullptr || vfo->kind == KIND_NOT_OFFERED)
            return std::string(layout.moduleName) + " offers no VFO choice";
        const int32_t value = *command.vfo;
        std::memcpy(record_ + kVfoValueOffset, &value, sizeof value);
    }
    uint8_t vfoByte = kVfoByteUnwritten;
    const uint32_t result = module_.Entry().queryStatus(handle_, &vfoByte, record_);
    const std::vector<DecodedItem> items = DecodedRecord();
    // kov_ft99 downloads the radio's status on the first call after an open
    // and leaves the VFO byte alone on that call only.
    const bool download = &layout == &Ft990Layout() && vfoByte == kVfoByteUnwritten;
    std::string vfoText = DescribeChoice(module_.Strings(), kVfoNamesId, vfoByte);
    if (vfoByte == kVfoByteUnwritten)
        vfoText = download ? "not written (this call downloaded the status)" : "not written";
    out_ << Labelled("VFO byte", vfoText);
    out_ << FormatNamedValues(items, module_.Strings());
    if (result != 1) return "KOVQueryStatus returned " + std::to_string(result);

    // No FT-990 tunes to 0 Hz: 0 Hz after a download means nothing came back.
    const DecodedItem *frequency = FindNamedItem(items, "Frequency");
    if (download && frequency != nullptr && frequency->value == 0) {
        const std::string note = "the status download brought back 0 Hz: the radio did not answer";
        if (options_.requireAnswer) return note;
        err_ << "kovhost: warning: " << note << "\n";
    }
    return {};
}

std::string HostSession::ShowRecord(bool allItems) {
    if (module_.Layout() == nullptr)
        return "kovhost does not know the record of module '" + module_.ModuleName() + "'";
    if (!haveRecord_) return "no record yet: use 'open PORT' first";
    out_ << FormatRecord(*module_.Layout(), DecodedRecord(), module_.Strings(), allItems);
    return {};
}

std::string HostSession::ResolveValue(const char *itemName, const char *word,
                                      const ItemValue &value, int32_t *result) const {
    const std::string module = module_.ModuleName();
    const std::vector<DecodedItem> items = DecodedRecord();
    const DecodedItem *item = FindNamedItem(items, itemName);
    if (item == nullptr || item->kind == KIND_NOT_OFFERED) return module + " offers no " + word;
    const StringTables &strings = module_.Strings();
    const std::vector<std::string> names = item->firstChoiceId != 0
                                               ? strings.Choices(item->firstChoiceId)
                                               : std::vector<std::string>{};
    if (!value.number) {
        const auto choice = item->firstChoiceId != 0
                                ? strings.FindChoice(item->firstChoiceId, value.name)
                                : std::nullopt;
        if (!choice) {
            std::string error = "'" + value.name + "' is not a " + word + " of " + module;
            if (!names.empty()) error += "; the choices are " + JoinNames(names);
            return error;
        }
        *result = *choice;
        return {};
    }
    *result = *value.number;
    if (options_.unchecked) return {};
    const std::string hint = " (--unchecked passes it on)";
    if (item->shape == ItemShape::Short) {
        const int64_t choices = std::max<int64_t>(item->count, static_cast<int64_t>(names.size()));
        if (choices > 0 && (*result < 0 || *result >= choices))
            return std::string(word) + " " + std::to_string(*result) +
                   " is out of range: " + module + " offers 0 to " + std::to_string(choices - 1) +
                   hint;
    } else if (item->low != 0 || item->high != 0) {
        if (*result < item->low || *result > item->high)
            return std::string(word) + " " + DescribeHertz(*result) + " is outside " + module +
                   "'s range " + std::to_string(item->low) + ".." + std::to_string(item->high) +
                   " Hz" + hint;
    }
    return {};
}

std::string HostSession::Set(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const ItemTarget target = TargetOf(command.item);
    int32_t value = 0;
    if (auto error = ResolveValue(target.recordItem, target.word, command.value, &value);
        !error.empty())
        return error;
    uint32_t result = 0;
    std::string shown;
    switch (command.item) {
    case DataItem::Frequency: {
        RangeItem item{};
        item.Value = value;
        result = module_.Entry().setData(handle_, target.code, &item);
        shown = DescribeHertz(value);
        break;
    }
    case DataItem::Mode:
    case DataItem::Filter: {
        ShortItem item{};
        item.Value = value;
        result = module_.Entry().setData(handle_, target.code, &item);
        shown =
            DescribeChoice(module_.Strings(),
                           command.item == DataItem::Mode ? kModeNamesId : kFilterNamesId, value);
        break;
    }
    case DataItem::ClarifierA:
    case DataItem::ClarifierB: {
        OffsetItem item{};
        item.Value = value;
        result = module_.Entry().setData(handle_, target.code, &item);
        shown = DescribeHertz(value);
        break;
    }
    }
    if (result != 1) return std::string("KOVSetData returned ") + std::to_string(result);
    Say(std::string(DataItemWord(command.item)) + " set to " + shown);
    return {};
}

std::string HostSession::Get(DataItem dataItem) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const ItemTarget target = TargetOf(dataItem);
    alignas(8) unsigned char buffer[sizeof(OffsetItem)];
    std::memset(buffer, kUntouchedFill, sizeof buffer);
    const uint32_t result = module_.Entry().queryData(handle_, target.code, buffer);
    if (result != 1) return "KOVQueryData returned " + std::to_string(result);
    size_t size = sizeof(ShortItem);
    if (dataItem == DataItem::Frequency) size = sizeof(RangeItem);
    if (dataItem == DataItem::ClarifierA || dataItem == DataItem::ClarifierB)
        size = sizeof(OffsetItem);
    if (std::all_of(buffer, buffer + size, [](unsigned char b) { return b == kUntouchedFill; }))
        return module_.ModuleName() + " offers no " + target.word +
               " (KOVQueryData left the record untouched)";
    std::string shown;
    switch (dataItem) {
    case DataItem::Frequency: {
        RangeItem item;
        std::memcpy(&item, buffer, sizeof item);
        shown = DescribeHertz(item.Value);
        break;
    }
    case DataItem::Mode:
    case DataItem::Filter: {
        ShortItem item;
        std::memcpy(&item, buffer, sizeof item);
        shown =
            DescribeChoice(module_.Strings(),
                           dataItem == DataItem::Mode ? kModeNamesId : kFilterNamesId, item.Value);
        break;
    }
    case DataItem::ClarifierA:
    case DataItem::ClarifierB: {
        OffsetItem item;
        std::memcpy(&item, buffer, sizeof item);
        const bool a = dataItem == DataItem::ClarifierA;
        shown = DescribeHertz(item.Value) + ", switch " + (a ? "A " : "B ") +
                OnOff(a ? item.SwitchA : item.SwitchB);
        break;
    }
    }
    out_ << DataItemWord(dataItem) << ": " << shown << "\n";
    return {};
}

std::string HostSession::MemWrite(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // The carrier starts as a copy of the host's record, as the host sends it.
    Ft990TransceiverRecord carrier{};
    std::memcpy(&carrier, record_, sizeof carrier);
    ChannelFields fields = ReadChannelFields(carrier);
    for (const CarrierOverride &entry : command.overrides) {
        std::string error;
        switch (entry.field) {
        case CarrierField::Frequency:
            error = ResolveValue("Frequency", "frequency", entry.value, &fields.frequency);
            break;
        case CarrierField::Mode:
            error = ResolveValue("Mode", "mode", entry.value, &fields.mode);
            break;
        case CarrierField::Filter:
            error = ResolveValue("Filter", "filter", entry.value, &fields.filter);
            break;
        case CarrierField::Clarifier:
            error = ResolveValue("Clarifier", "clarifier", entry.value, &fields.clarifier);
            break;
        case CarrierField::SwitchA:
            fields.switchA = entry.value.number.value_or(0);
            break;
        case CarrierField::SwitchB:
            fields.switchB = entry.value.number.value_or(0);
            break;
        }
        if (!error.empty()) return error;
    }
    WriteChannelFields(fields, &carrier);
    // Hand the driver a record of its own size: bytes past the carrier stay
    // those of the host's record.
    alignas(8) unsigned char buffer[sizeof record_];
    std::memcpy(buffer, record_, sizeof buffer);
    std::memcpy(buffer, &carrier, sizeof carrier);
    const uint32_t result =
        module_.Entry().setMemory(handle_, static_cast<uint32_t>(command.channel), buffer);
    if (result != 1)
        return module_.ModuleName() + " keeps no memory channels (KOVSetMemory returned " +
               std::to_string(result) + ")";
    Say("channel " + std::to_string(command.channel) +
        " written: " + ChannelSummary(fields, module_.Strings()));
    return {};
}

std::string HostSession::QueryChannel(int channel, ChannelFields *fields) {
    alignas(8) unsigned char buffer[sizeof record_] = {};
    const uint32_t result =
        module_.Entry().queryMemory(handle_, static_cast<uint32_t>(channel), buffer);
    if (result != 1)
        return module_.ModuleName() + " keeps no memory channels (KOVQueryMemory returned " +
               std::to_string(result) + ")";
    Ft990TransceiverRecord carrier;
    std::memcpy(&carrier, buffer, sizeof carrier);
    *fields = ReadChannelFields(carrier);
    return {};
}

std::string HostSession::MemRead(int channel) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    ChannelFields fields;
    if (auto error = QueryChannel(channel, &fields); !error.empty()) return error;
    out_ << FormatChannel(channel, fields, module_.Strings());
    return {};
}

std::string HostSession::MemList(int first, int last) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    for (int channel = first; channel <= last; ++channel) {
        ChannelFields fields;
        if (auto error = QueryChannel(channel, &fields); !error.empty()) return error;
        if (channel == first) out_ << ChannelTableHeader();
        out_ << FormatChannelRow(channel, fields, module_.Strings());
    }
    return {};
}

std::string HostSession::SMeter(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    if (!command.everyMs && command.count == 1) {
        out_ << "S-meter: " << DescribeReading(module_.Entry().querySMeter(handle_)) << "\n";
        return {};
    }
    const int width = static_cast<int>(std::to_string(command.count).size());
    for (int reading = 1; reading <= command.count && !InterruptRequested(); ++reading) {
        if (reading > 1) InterruptibleSleep(command.everyMs.value_or(0));
        if (InterruptRequested()) break;
        const float value = module_.Entry().querySMeter(handle_);
        std::string number = std::to_string(reading);
        number.insert(0, static_cast<size_t>(width) - number.size(), ' ');
        std::string shown = DescribeReading(value);
        shown.insert(0, shown.size() < 6 ? 6 - shown.size() : 0, ' ');
        out_ << number << "  " << shown << "  " << SMeterBar(value) << "\n";
        out_.flush();
    }
    return {};
}

std::string HostSession::Exports() {
    if (!module_.ModuleName().empty())
        out_ << module_.ModuleName() << ": " << module_.Description() << "\n";
    TextTable table({{"Ordinal", Align::Right},
                     {"Name", Align::Left},
                     {"Table entry", Align::Left},
                     {"By name", Align::Left}});
    for (const ExportRow &row : module_.Exports()) {
        const std::string ordinal = row.inTable ? std::to_string(row.ordinal) : "-";
        const std::string entry =
            !row.inTable ? "not listed" : (row.tableEntryBound ? "bound" : "null");
        std::string byName = "missing";
        if (row.symbolBound)
            byName = !row.inTable ? "bound" : (row.sameAddress ? "same" : "differs");
        table.AddRow({ordinal, row.name, entry, byName});
    }
    out_ << table.Render();
    return {};
}

std::string HostSession::Strings() {
    if (module_.Strings().Entries().empty()) {
        out_ << module_.ModuleName() << " carries no string tables\n";
        return {};
    }
    out_ << FormatStringTables(module_.Strings());
    return {};
}

} // namespace kovhost
