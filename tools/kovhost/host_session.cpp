#include "tools/kovhost/host_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "tools/hostlib/port_device.h"
#include "tools/hostlib/status_check.h"
#include "tools/kovhost/help_text.h"
#include "tools/kovhost/text_table.h"

namespace kovhost {

namespace {

// Shown for a VFO byte that KOVQueryStatus left unwritten.
constexpr uint8_t kVfoByteUnwritten = 0xFF;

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
    case DataItem::Vfo:
        break;
    }
    return {0, "Vfo", "VFO choice"};
}

std::string JoinNames(const std::vector<std::string> &names) {
    return fmt::format("{}", fmt::join(names, ", "));
}

std::string ChannelSummary(const ChannelFields &fields, const StringTables &strings) {
    return fmt::format("{}, clarifier {}, switches A {} B {}, mode {}, filter {}",
                       DescribeHertz(fields.frequency), DescribeHertz(fields.clarifier),
                       OnOff(fields.switchA), OnOff(fields.switchB),
                       DescribeChoice(strings, kModeNamesId, fields.mode),
                       DescribeChoice(strings, kFilterNamesId, fields.filter));
}

} // namespace

HostSession::HostSession(const DriverModule &module, std::ostream &out, std::ostream &err,
                         SessionOptions options)
    : module_(module), out_(out), err_(err), options_(options), session_(module) {}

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
        const uint32_t code = session_.LastError();
        out_ << fmt::format("last error: {} ({})\n", code, ErrorMeaning(code));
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
            error = fmt::format("no command '{}' (type 'help' for the list)", command.topic);
        }
        break;
    case CommandVerb::Quit:
        quit_ = true;
        break;
    }
    FlushOutput();
    return error;
}

void HostSession::FlushOutput() {
    errno = 0;
    out_.flush();
    if (!out_ && outputErrno_ == 0) outputErrno_ = errno != 0 ? errno : EIO;
}

std::string HostSession::TakeOutputError() {
    if (outputErrno_ == 0 || outputErrorTaken_) return {};
    outputErrorTaken_ = true;
    return fmt::format("cannot write the output: {}", std::strerror(outputErrno_));
}

std::string HostSession::Finish() {
    if (!session_.IsOpen()) return {};
    if (options_.keepOpen) {
        Say(fmt::format("leaving COM{} open", port_));
        return {};
    }
    return Close();
}

void HostSession::Say(const std::string &text) {
    if (!options_.quiet) out_ << text << "\n";
    FlushOutput();
}

std::string HostSession::RequireOpen() const {
    if (!session_.IsOpen()) return "no port is open: use 'open PORT' first";
    return {};
}

std::vector<DecodedItem> HostSession::DecodedRecord() const {
    return DecodeRecord(*module_.Layout(), session_.Record());
}

std::string HostSession::Open(int port) {
    if (session_.IsOpen()) return fmt::format("COM{} is already open: close it first", port_);
    if (module_.Layout() == nullptr)
        return fmt::format("kovhost does not know the record of module '{}' (it knows kov_ft99 "
                           "and kov_ft73)",
                           module_.ModuleName());
    if (!options_.device.empty())
        setenv(hostlib::PortVariable(port).c_str(), options_.device.c_str(), 1);
    const std::string device = hostlib::PortDevicePath(port);
    if (device.empty())
        return fmt::format("cannot open COM{0}: COM{0} has no device of its own; set {1} or give "
                           "--device",
                           port, hostlib::PortVariable(port));
    const std::string where = fmt::format("COM{} ({})", port, device);
    // A second host on the same radio would garble both sessions' frames.
    // A device that cannot even be opened to lock it is left to KOVOpen,
    // which reports why.
    std::string lockMessage;
    if (lock_.Acquire(device, &lockMessage) == hostlib::DeviceLock::Result::Busy)
        return fmt::format("cannot open {}: {}", where, lockMessage);
    if (auto error = OpenPort(static_cast<uint8_t>(port), where); !error.empty()) {
        lock_.Release();
        return error;
    }
    port_ = port;
    Say(fmt::format("opened COM{}", port));
    return {};
}

std::string HostSession::OpenPort(uint8_t port, const std::string &where) {
    const hostlib::OpenResult result = session_.Open(port);
    haveRecord_ = true;
    if (!result.opened)
        return fmt::format("cannot open {}: KOVOpen failed with {}", where,
                           DescribeError(result.error));
    return {};
}

std::string HostSession::Close() {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // The handle is spent either way.
    const hostlib::CloseResult closed = session_.Close();
    lock_.Release();
    if (!closed.closed)
        return fmt::format("closing COM{} failed: KOVClose returned 0, {}", port_,
                           DescribeError(closed.error));
    Say(fmt::format("closed COM{}", port_));
    return {};
}

hostlib::StatusAnswer HostSession::QueryStatus(std::optional<int32_t> vfo) {
    if (!session_.NextQueryDownloads()) return session_.QueryStatus(vfo);
    // Marked before it is announced, so that a Ctrl-C after the announcement
    // is told what it waits for.
    const LongDriverCall call;
    if (!options_.quiet) {
        out_ << fmt::format(
            "downloading the radio's status ({} bytes, about {} s on a real "
            "radio) ... ",
            hostlib::kFt990StatusBytes,
            std::chrono::round<std::chrono::seconds>(hostlib::kFt990DownloadTime).count());
        FlushOutput();
    }
    const hostlib::StatusAnswer answer = session_.QueryStatus(vfo);
    Say(fmt::format("done in {:.1f} s", answer.took.count()));
    return answer;
}

std::string HostSession::Status(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const RecordLayout &layout = *module_.Layout();
    if (command.vfo) {
        const std::vector<DecodedItem> current = DecodedRecord();
        const DecodedItem *vfo = FindNamedItem(current, "Vfo");
        if (vfo == nullptr || vfo->kind == KIND_NOT_OFFERED)
            return fmt::format("{} offers no VFO choice", layout.moduleName);
    }
    const hostlib::StatusAnswer answer = QueryStatus(command.vfo);
    const bool download = answer.downloaded;
    if (download) {
        if (auto error = CheckDownload(); !error.empty()) return error;
    }
    const std::vector<DecodedItem> items = DecodedRecord();
    std::string vfoText =
        download ? "not written (this call downloaded the status)" : "not written";
    if (answer.vfo) vfoText = DescribeChoice(module_.Strings(), kVfoNamesId, *answer.vfo);
    out_ << Labelled("VFO byte", vfoText);
    out_ << FormatNamedValues(items, module_.Strings());
    if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
    if (&layout == &Ft736Layout())
        Say("(kov_ft73 never reads the radio: the record holds what was last set)");

    // No FT-990 tunes to 0 Hz: 0 Hz after a download means nothing came back.
    const DecodedItem *frequency = FindNamedItem(items, "Frequency");
    if (download && frequency != nullptr && frequency->value == 0) {
        const std::string note = "the status download brought back 0 Hz: the radio did not answer";
        if (options_.requireAnswer) return note;
        err_ << "kovhost: warning: " << note << "\n";
    }
    return {};
}

// A garbled download must never pass for the radio's state: one more open
// and download, and if that is no better, the port is closed.
std::string HostSession::CheckDownload() {
    const std::string where = fmt::format("COM{} ({})", port_, hostlib::PortDevicePath(port_));
    hostlib::RetryHooks hooks;
    hooks.reopening = [&](const std::string &why) {
        err_ << fmt::format("kovhost: the status download is implausible ({}); reopening {} to "
                            "download it again\n",
                            why, where);
    };
    hooks.download = [&] { (void)QueryStatus(); };
    const hostlib::DownloadVerdict verdict =
        session_.TrustDownload([&] { return session_.RecordProblem(); }, hooks);
    using Outcome = hostlib::DownloadVerdict::Outcome;
    if (verdict.outcome == Outcome::Trusted) return {};
    lock_.Release();
    haveRecord_ = false;
    if (verdict.outcome == Outcome::ReopenFailed)
        return fmt::format("cannot open {}: KOVOpen failed with {}", where,
                           DescribeError(verdict.openError));
    return fmt::format("the status download was implausible again ({}): the radio's state is "
                       "unknown; closed {}",
                       verdict.why, where);
}

std::string HostSession::ShowRecord(bool allItems) {
    if (module_.Layout() == nullptr)
        return fmt::format("kovhost does not know the record of module '{}'", module_.ModuleName());
    if (!haveRecord_) return "no record yet: use 'open PORT' first";
    out_ << FormatRecord(*module_.Layout(), DecodedRecord(), module_.Strings(), allItems);
    return {};
}

std::string HostSession::ResolveValue(const char *itemName, const char *word,
                                      const ItemValue &value, int32_t *result) const {
    const std::string module = module_.ModuleName();
    const std::vector<DecodedItem> items = DecodedRecord();
    const DecodedItem *item = FindNamedItem(items, itemName);
    if (item == nullptr || item->kind == KIND_NOT_OFFERED)
        return fmt::format("{} offers no {}", module, word);
    const StringTables &strings = module_.Strings();
    const std::vector<std::string> names = item->firstChoiceId != 0
                                               ? strings.Choices(item->firstChoiceId)
                                               : std::vector<std::string>{};
    if (!value.number) {
        const auto choice = item->firstChoiceId != 0
                                ? strings.FindChoice(item->firstChoiceId, value.name)
                                : std::nullopt;
        if (!choice) {
            if (names.empty())
                return fmt::format("'{}' is not a {} of {}", value.name, word, module);
            return fmt::format("'{}' is not a {} of {}; the choices are {}", value.name, word,
                               module, JoinNames(names));
        }
        *result = *choice;
        return {};
    }
    *result = *value.number;
    if (options_.unchecked) return {};
    constexpr const char *kHint = " (--unchecked passes it on)";
    if (item->shape == ItemShape::Short) {
        const int64_t choices = std::max<int64_t>(item->count, static_cast<int64_t>(names.size()));
        if (choices > 0 && (*result < 0 || *result >= choices))
            return fmt::format("{} {} is out of range: {} offers 0 to {}{}", word, *result, module,
                               choices - 1, kHint);
    } else if (item->low != 0 || item->high != 0) {
        if (*result < item->low || *result > item->high)
            return fmt::format("{} {} is outside {}'s range {}..{} Hz{}", word,
                               DescribeHertz(*result), module, item->low, item->high, kHint);
    }
    return {};
}

std::string HostSession::Set(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    if (command.item == DataItem::Vfo) return SetVfo(command.value);
    const ItemTarget target = TargetOf(command.item);
    int32_t value = 0;
    if (auto error = ResolveValue(target.recordItem, target.word, command.value, &value);
        !error.empty())
        return error;
    const uint32_t result = session_.SetItem(target.code, value);
    std::string shown = DescribeHertz(value);
    if (command.item == DataItem::Mode || command.item == DataItem::Filter)
        shown =
            DescribeChoice(module_.Strings(),
                           command.item == DataItem::Mode ? kModeNamesId : kFilterNamesId, value);
    if (result != 1) return fmt::format("KOVSetData returned {}", result);
    Say(fmt::format("{} set to {}", DataItemWord(command.item), shown));
    return {};
}

// A host chooses the VFO by writing it into its record's Vfo value and
// calling KOVQueryStatus, which answers from the driver's copy of that VFO.
std::string HostSession::SetVfo(const ItemValue &value) {
    int32_t vfo = 0;
    if (auto error = ResolveValue("Vfo", "VFO choice", value, &vfo); !error.empty()) return error;
    // The call that downloads the status takes no choice: download first.
    if (session_.NextQueryDownloads()) {
        const hostlib::StatusAnswer download = QueryStatus();
        if (download.result != 1) return fmt::format("KOVQueryStatus returned {}", download.result);
        if (InterruptRequested()) return {};
        if (download.downloaded) {
            if (auto error = CheckDownload(); !error.empty()) return error;
        }
    }
    const hostlib::StatusAnswer answer = QueryStatus(vfo);
    if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
    const uint8_t vfoByte = answer.vfo.value_or(kVfoByteUnwritten);
    const std::string shown = DescribeChoice(module_.Strings(), kVfoNamesId, vfoByte);
    if (vfoByte != vfo) return fmt::format("the driver stayed on VFO {}", shown);
    Say(fmt::format("vfo set to {}", shown));
    return {};
}

std::string HostSession::GetVfo() {
    const std::vector<DecodedItem> items = DecodedRecord();
    const DecodedItem *item = FindNamedItem(items, "Vfo");
    if (item == nullptr || item->kind == KIND_NOT_OFFERED)
        return fmt::format("{} offers no VFO choice", module_.ModuleName());
    std::optional<uint8_t> vfoByte;
    // The record's Vfo value is the VFO the last answer came from: asking
    // again keeps it.
    for (int call = 0; call < 2 && !vfoByte; ++call) {
        const hostlib::StatusAnswer answer = QueryStatus();
        if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
        if (answer.downloaded) {
            if (auto error = CheckDownload(); !error.empty()) return error;
        }
        vfoByte = answer.vfo;
    }
    out_ << fmt::format("vfo: {}\n", DescribeChoice(module_.Strings(), kVfoNamesId,
                                                    vfoByte.value_or(kVfoByteUnwritten)));
    return {};
}

std::string HostSession::Get(DataItem dataItem) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    if (dataItem == DataItem::Vfo) return GetVfo();
    const ItemTarget target = TargetOf(dataItem);
    const hostlib::ItemAnswer item = session_.QueryItem(target.code);
    if (item.result != 1) return fmt::format("KOVQueryData returned {}", item.result);
    if (!item.answered)
        return fmt::format("{} offers no {} (KOVQueryData left the record untouched)",
                           module_.ModuleName(), target.word);
    std::string shown;
    switch (dataItem) {
    case DataItem::Frequency:
        shown = DescribeHertz(item.value);
        break;
    case DataItem::Mode:
    case DataItem::Filter:
        shown =
            DescribeChoice(module_.Strings(),
                           dataItem == DataItem::Mode ? kModeNamesId : kFilterNamesId, item.value);
        break;
    case DataItem::ClarifierA:
    case DataItem::ClarifierB: {
        const bool a = dataItem == DataItem::ClarifierA;
        shown = fmt::format("{}, switch {} {}", DescribeHertz(item.value), a ? 'A' : 'B',
                            OnOff(a ? item.switchA : item.switchB));
        break;
    }
    case DataItem::Vfo:
        break;
    }
    out_ << fmt::format("{}: {}\n", DataItemWord(dataItem), shown);
    return {};
}

std::string HostSession::MemWrite(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // The carrier starts as the host's record, as the host sends it.
    ChannelFields fields = session_.Current();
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
    const uint32_t result = session_.WriteMemory(command.channel, fields);
    if (result != 1)
        return fmt::format("{} keeps no memory channels (KOVSetMemory returned {})",
                           module_.ModuleName(), result);
    Say(fmt::format("channel {} written: {}", command.channel,
                    ChannelSummary(fields, module_.Strings())));
    return {};
}

std::string HostSession::QueryChannel(int channel, ChannelFields *fields) {
    const uint32_t result = session_.ReadMemory(channel, fields);
    if (result != 1)
        return fmt::format("{} keeps no memory channels (KOVQueryMemory returned {})",
                           module_.ModuleName(), result);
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
    for (int channel = first; channel <= last && !InterruptRequested(); ++channel) {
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
        out_ << fmt::format("S-meter: {}\n",
                            DescribeSMeter(session_.ReadSMeter().reading, session_.Scale()));
        return {};
    }
    // count 0 polls until Ctrl-C.
    const bool endless = command.count == 0;
    const size_t width = endless ? 6 : std::to_string(command.count).size();
    for (int reading = 1; (endless || reading <= command.count) && !InterruptRequested();
         ++reading) {
        if (reading > 1) InterruptibleSleep(command.everyMs.value_or(0));
        if (InterruptRequested()) break;
        const float value = session_.ReadSMeter().reading;
        out_ << FormatSMeterRow(reading, width, value, session_.Scale());
        FlushOutput();
        if (OutputFailed()) break;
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
