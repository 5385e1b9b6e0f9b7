// kovhost's memory channels: memwrite with the host's record as carrier,
// memread and memlist.
#include "tools/kovhost/host_session.h"

#include <fmt/format.h>

namespace kovhost {

namespace {

// Describes the fields handed to it; for memwrite that is what was sent, not something read back
// from the driver.
std::string ChannelSummary(const ChannelFields &fields, const StringTables &strings) {
    return fmt::format("{}, clarifier {}, switches A {} B {}, mode {}, filter {}",
                       DescribeHertz(fields.frequency), DescribeHertz(fields.clarifier),
                       OnOff(fields.switchA), OnOff(fields.switchB),
                       DescribeChoice(strings, kModeNamesId, fields.mode),
                       DescribeChoice(strings, kFilterNamesId, fields.filter));
}

} // namespace

// Works in three steps: copy the host's record, lay the typed overrides over it, send the result.
// A field the command leaves out keeps the record's value, so memwrite with only a mode also sends
// the record's frequency, clarifier, switches and filter.
std::string HostSession::MemWrite(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // The carrier starts as the host's record, as the host sends it.
    ChannelFields fields = session_.Current();
    // Overrides apply in the order given, so of two for the same field the last one wins.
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
            // The switches skip ResolveValue: the number is taken as it is, and a value without
            // one counts as 0.
            fields.switchA = entry.value.number.value_or(0);
            break;
        case CarrierField::SwitchB:
            fields.switchB = entry.value.number.value_or(0);
            break;
        }
        // Leaving here keeps a bad override from reaching the driver: WriteMemory runs only once
        // every value has been resolved.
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

// Both ends are listed, so 3 to 5 makes three reads, and a first above last prints nothing and
// succeeds. Ctrl-C ends the list between channels, also without an error.
std::string HostSession::MemList(int first, int last) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    for (int channel = first; channel <= last && !InterruptRequested(); ++channel) {
        ChannelFields fields;
        if (auto error = QueryChannel(channel, &fields); !error.empty()) return error;
        // The header waits for the first good read, so a module without memory channels gives just
        // the error.
        if (channel == first) out_ << ChannelTableHeader();
        out_ << FormatChannelRow(channel, fields, module_.Strings());
    }
    return {};
}

} // namespace kovhost
