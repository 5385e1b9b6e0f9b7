#include "tools/kovd/rigctld/command_table.h"

#include <cmath>
#include <optional>

#include "tools/kovd/rigctld/dump_state.h"

namespace kovd::rigctld {
namespace {

std::string Text(int64_t value) { return std::to_string(value); }

std::string VfoToken(int vfo) { return vfo == 0 ? "VFOA" : "VFOB"; }

// VFOA/A/Main -> 0, VFOB/B/Sub -> 1, currVFO -> the current one.
std::optional<int> ParseVfo(const std::string &word, int current) {
    if (word == "VFOA" || word == "A" || word == "Main" || word == "MAIN") return 0;
    if (word == "VFOB" || word == "B" || word == "Sub" || word == "SUB") return 1;
    if (word == "currVFO" || word == "VFO" || word == "CURR") return current;
    return std::nullopt;
}

const VfoState &Current(const Exchange &x) { return x.State().Current(); }
const RadioBounds &Bounds(const Exchange &x) { return x.State().bounds; }

// The token of a mode choice, "?" for one Hamlib has no name for.
std::string TokenOf(const HamlibModes &modes, int mode) {
    const ModeEntry *entry = modes.ForChoice(mode);
    return entry != nullptr ? entry->token : "?";
}

// ---- Answered without the radio ---------------------------------------------

void Quit(Exchange &x) { x.Quit(); }

void ChkVfo(Exchange &x) { x.Send(x.Separator() != 0 ? "ChkVFO: 0\n" : "0\n"); }

void SendDumpState(Exchange &x) { x.Send(DumpState(x.State(), x.Modes())); }

void SendDumpCaps(Exchange &x) { x.Send(DumpCaps(x.State(), x.Modes())); }

void GetPowerstat(Exchange &x) { x.Value("Power Status", "1").Finish(kOk); }

void GetLockMode(Exchange &x) { x.Value("Locked", "0").Finish(kOk); }

// Lock mode and VFO options: off is what we are, anything else we cannot do.
void AcceptOnlyOff(Exchange &x) { x.Fail(x.Words()[0] == "0" ? kOk : kNotAvailable); }

void GetInfo(Exchange &x) { x.Value("Info", x.State().radioName).Finish(kOk); }

// PTT, power, levels to set, functions and XIT: not through this link.
void NotAvailable(Exchange &x) { x.Fail(kNotAvailable); }

void RefreshRadio(Exchange &x) { x.Submit(Refresh{}); }

// ---- Frequency, mode, VFO ---------------------------------------------------------

void GetFreq(Exchange &x) { x.Value("Frequency", Text(Current(x).frequency)).Finish(kOk); }

void SetFreq(Exchange &x) {
    const auto hertz = ParseFrequency(x.Words()[0]);
    if (!hertz) return x.Fail(kInvalidParameter);
    x.Submit(SetFrequency{*hertz});
}

void GetMode(Exchange &x) {
    const ModeEntry *entry = x.Modes().ForChoice(Current(x).mode);
    if (entry == nullptr) return x.Fail(kNotAvailable);
    x.Value("Mode", entry->token).Value("Passband", Text(x.Modes().PassbandOf(Current(x))));
    x.Finish(kOk);
}

void SetModeFromToken(Exchange &x) {
    const std::vector<std::string> &words = x.Words();
    int64_t passband = -1;
    if (words.size() > 1) {
        const auto parsed = ParseInteger(words[1]);
        if (!parsed) return x.Fail(kInvalidParameter);
        passband = *parsed;
    }
    const auto resolved = x.Modes().Resolve(words[0], passband, Current(x));
    if (!resolved)
        return x.Fail(HamlibModes::TokenBit(words[0]) != 0 ? kNotAvailable : kInvalidParameter);
    x.Submit(SetMode{resolved->mode, resolved->filter});
}

std::string ListModes(const Exchange &x) {
    std::string list;
    for (const std::string &token : x.Modes().Tokens())
        list += token + " ";
    return list;
}

void GetVfo(Exchange &x) { x.Value("VFO", VfoToken(x.State().currentVfo)).Finish(kOk); }

void SetVfo(Exchange &x) {
    const RadioState &state = x.State();
    const auto vfo = ParseVfo(x.Words()[0], state.currentVfo);
    if (!vfo) return x.Fail(kInvalidVfo);
    if (*vfo >= state.bounds.vfoCount) return x.Fail(kNotAvailable);
    if (*vfo == state.currentVfo) return x.Finish(kOk);
    x.Submit(SelectVfo{*vfo});
}

std::string ListVfos(const Exchange &x) { return Bounds(x).vfoCount > 1 ? "VFOA VFOB " : "VFOA "; }

void GetVfoInfo(Exchange &x) {
    const RadioState &state = x.State();
    int vfo = state.currentVfo;
    if (!x.Words().empty()) {
        const auto parsed = ParseVfo(x.Words()[0], state.currentVfo);
        if (!parsed) return x.Fail(kInvalidVfo);
        if (*parsed >= state.bounds.vfoCount) return x.Fail(kNotAvailable);
        vfo = *parsed;
    }
    const VfoState &values = state.vfos.at(static_cast<size_t>(vfo));
    x.Value("Freq", Text(values.frequency))
        .Value("Mode", TokenOf(x.Modes(), values.mode))
        .Value("Width", Text(x.Modes().PassbandOf(values)))
        .Value("Split", "0")
        .Value("SatMode", "0");
    x.Finish(kOk);
}

void GetSplitVfo(Exchange &x) {
    x.Value("Split", "0").Value("TX VFO", VfoToken(x.State().currentVfo)).Finish(kOk);
}

void SetSplitVfo(Exchange &x) {
    const std::string &split = x.Words()[0];
    if (split == "0") return x.Finish(kOk);
    x.Fail(split == "1" ? kNotAvailable : kInvalidParameter);
}

// ---- S-meter and clarifier ---------------------------------------------------------

void GetLevel(Exchange &x) {
    const bool strength = x.Words()[0] == "STRENGTH";
    if (!strength && x.Words()[0] != "RAWSTR") return x.Fail(kNotAvailable);
    x.Submit(ReadSMeter{}, [strength](const Reply &reply, Exchange &answer) {
        const SMeterState &meter = *reply.smeter;
        answer.Value("", strength ? Text(std::lround(meter.dbOverS9)) : Text(meter.raw));
    });
}

std::string ListLevels(const Exchange &) { return "STRENGTH RAWSTR "; }

void GetRit(Exchange &x) {
    if (!Bounds(x).hasClarifier) return x.Fail(kNotAvailable);
    x.Value("RIT", Text(Current(x).clarifier)).Finish(kOk);
}

void SetRit(Exchange &x) {
    if (!Bounds(x).hasClarifier) return x.Fail(kNotAvailable);
    const auto offset = ParseInteger(x.Words()[0]);
    if (!offset) return x.Fail(kInvalidParameter);
    x.Submit(SetClarifier{static_cast<int32_t>(*offset)});
}

// ---- Memory channels ----------------------------------------------------------------

void GetMem(Exchange &x) {
    if (Bounds(x).memoryChannels == 0) return x.Fail(kNotAvailable);
    x.Value("Memory#", Text(x.MemoryChannel())).Finish(kOk);
}

void SetMem(Exchange &x) {
    const int channels = Bounds(x).memoryChannels;
    if (channels == 0) return x.Fail(kNotAvailable);
    const auto channel = ParseInteger(x.Words()[0]);
    if (!channel || *channel < 0 || *channel >= channels) return x.Fail(kInvalidParameter);
    x.MemoryChannel() = static_cast<int>(*channel);
    x.Finish(kOk);
}

void GetChannel(Exchange &x) {
    const auto channel = ParseInteger(x.Words()[0]);
    if (!channel) return x.Fail(kInvalidParameter);
    const int number = static_cast<int>(*channel);
    x.Submit(MemoryRead{number}, [number](const Reply &reply, Exchange &answer) {
        const MemoryChannel &values = *reply.channel;
        VfoState asVfo;
        asVfo.mode = values.mode;
        asVfo.filter = values.filter;
        answer.Value("Channel", Text(number))
            .Value("Freq", Text(values.frequency))
            .Value("Mode", TokenOf(answer.Modes(), values.mode))
            .Value("Width", Text(answer.Modes().PassbandOf(asVfo)))
            .Value("RIT", Text(values.clarifier));
    });
}

void SetChannel(Exchange &x) {
    const auto channel = ParseInteger(x.Words()[0]);
    if (!channel) return x.Fail(kInvalidParameter);
    x.Submit(MemoryWrite{static_cast<int>(*channel), std::nullopt});
}

// The radio cannot recall a channel into the VFO through this driver, so
// the channel's values are set item by item.
void LoadMemoryIntoVfo(Exchange &x) {
    const RadioState &state = x.State();
    if (static_cast<size_t>(x.MemoryChannel()) >= state.memories.size())
        return x.Fail(kInvalidParameter);
    const MemoryChannel values = state.memories[static_cast<size_t>(x.MemoryChannel())];
    x.SubmitInOrder({SetFrequency{values.frequency}, SetMode{values.mode, values.filter},
                     SetClarifier{values.clarifier}});
}

void VfoOp(Exchange &x) {
    if (Bounds(x).memoryChannels == 0) return x.Fail(kNotAvailable);
    const std::string &operation = x.Words()[0];
    if (operation == "FROM_VFO") return x.Submit(MemoryWrite{x.MemoryChannel(), std::nullopt});
    if (operation == "TO_VFO") return LoadMemoryIntoVfo(x);
    x.Fail(kNotAvailable);
}

std::string ListVfoOps(const Exchange &x) {
    return Bounds(x).memoryChannels > 0 ? "FROM_VFO TO_VFO " : "";
}

constexpr bool kAlways = false;
constexpr bool kRadio = true;

constexpr CommandRow kRows[] = {
    {CommandId::Quit, kAlways, Quit, nullptr},
    {CommandId::ChkVfo, kAlways, ChkVfo, nullptr},
    {CommandId::DumpState, kAlways, SendDumpState, nullptr},
    {CommandId::DumpCaps, kAlways, SendDumpCaps, nullptr},
    {CommandId::GetPowerstat, kAlways, GetPowerstat, nullptr},
    {CommandId::GetLockMode, kAlways, GetLockMode, nullptr},
    {CommandId::SetLockMode, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::SetVfoOpt, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::GetInfo, kAlways, GetInfo, nullptr},
    {CommandId::GetPtt, kAlways, NotAvailable, nullptr},
    {CommandId::SetPtt, kAlways, NotAvailable, nullptr},
    {CommandId::SetPowerstat, kAlways, NotAvailable, nullptr},
    {CommandId::SetLevel, kAlways, NotAvailable, nullptr},
    {CommandId::GetFunc, kAlways, NotAvailable, nullptr},
    {CommandId::SetFunc, kAlways, NotAvailable, nullptr},
    {CommandId::GetXit, kAlways, NotAvailable, nullptr},
    {CommandId::SetXit, kAlways, NotAvailable, nullptr},
    {CommandId::Refresh, kAlways, RefreshRadio, nullptr},
    {CommandId::GetFreq, kRadio, GetFreq, nullptr},
    {CommandId::SetFreq, kRadio, SetFreq, nullptr},
    {CommandId::GetMode, kRadio, GetMode, nullptr},
    {CommandId::SetMode, kRadio, SetModeFromToken, ListModes},
    {CommandId::GetVfo, kRadio, GetVfo, nullptr},
    {CommandId::SetVfo, kRadio, SetVfo, ListVfos},
    {CommandId::GetVfoInfo, kRadio, GetVfoInfo, nullptr},
    {CommandId::GetSplitVfo, kRadio, GetSplitVfo, nullptr},
    {CommandId::SetSplitVfo, kRadio, SetSplitVfo, nullptr},
    {CommandId::GetLevel, kRadio, GetLevel, ListLevels},
    {CommandId::GetRit, kRadio, GetRit, nullptr},
    {CommandId::SetRit, kRadio, SetRit, nullptr},
    {CommandId::GetMem, kRadio, GetMem, nullptr},
    {CommandId::SetMem, kRadio, SetMem, nullptr},
    {CommandId::GetChannel, kRadio, GetChannel, nullptr},
    {CommandId::SetChannel, kRadio, SetChannel, nullptr},
    {CommandId::VfoOp, kRadio, VfoOp, ListVfoOps},
};

} // namespace

const CommandRow *FindCommandRow(CommandId id) {
    for (const CommandRow &row : kRows)
        if (row.id == id) return &row;
    return nullptr;
}

} // namespace kovd::rigctld
