// Frequency, mode and bandwidth of the VFO in use and of A and B, and the
// choice between A and B: the radio's values as the core holds them, and
// the sets that reach the radio through the core's commands. A is the VFO
// in use, where kovd receives; B is the split's transmit values, where it
// transmits while split is on (kovd's split tunes there to key, and the
// driver sets only the VFO in use).
#include "tools/kovd/flrig/methods.h"
#include "tools/kovd/log.h"

namespace kovd::flrig {
namespace {

// Where a side's values are and how a set reaches them.
struct Target {
    bool transmit = false; // the split's transmit values, else the VFO in use
    Channel values;
};

Channel TransmitValues(const RadioState &state) {
    const TransmitState &transmit = state.transmit;
    Channel values = state.Current();
    if (transmit.txFrequency != 0) values.frequency = static_cast<int32_t>(transmit.txFrequency);
    if (transmit.txMode) values.mode = *transmit.txMode;
    if (transmit.txFilter) values.filter = *transmit.txFilter;
    return values;
}

Target TargetOf(const RadioState &state, Side side) {
    Target target;
    if (side == Side::B) {
        target.transmit = true;
        target.values = TransmitValues(state);
        return target;
    }
    target.values = state.Current();
    return target;
}

Value Nothing(const Reply &) { return Value(); }

// Once a client, that a data mode is served by another mode.
void NoteDataMode(Call &call, const std::string &asked, const HamlibModes::Resolved &resolved) {
    ClientNotes &client = call.Client();
    if (resolved.servedAs.empty() || client.toldDataMode) return;
    client.toldDataMode = true;
    Log("flrig client " + client.peer + ": " + asked + " is served as " + resolved.servedAs +
        ", the " + call.State().radioName + "'s mode for data; the radio will report " +
        resolved.servedAs);
}

// Sets the mode choice (and filter) on the side, unless it holds them.
void SetChoice(Call &call, const Target &target, const HamlibModes::Resolved &resolved) {
    const bool same = resolved.mode == target.values.mode &&
                      (!resolved.filter || *resolved.filter == target.values.filter);
    if (same) return call.Return(Value::Int(0));
    auto zero = [](const Reply &) { return Value::Int(0); };
    if (target.transmit)
        return call.Submit(SetSplitValues{std::nullopt, resolved.mode, resolved.filter}, zero);
    call.Submit(SetMode{resolved.mode, resolved.filter}, zero);
}

} // namespace

// flrig gives the frequency as a string of digits.
void GetFrequency(Call &call, Side side) {
    call.Return(Value::String(std::to_string(TargetOf(call.State(), side).values.frequency)));
}

void SetFrequencyOf(Call &call, Side side) {
    const auto hertz = call.NumberParam(0);
    if (!hertz) return;
    if (*hertz < 0 || *hertz > 4e9)
        return call.Fail(kBadParams, "a frequency in Hz, not " + std::to_string(*hertz));
    const auto rounded = static_cast<int64_t>(*hertz + 0.5);
    const Target target = TargetOf(call.State(), side);
    // The answer is the frequency the radio took (on its steps).
    auto took = [service = &call.Service(), side](const Reply &) {
        return Value::Double(TargetOf(service->State(), side).values.frequency);
    };
    if (target.transmit)
        return call.Submit(SetSplitValues{rounded, std::nullopt, std::nullopt}, took);
    call.Submit(SetFrequency{rounded}, took);
}

void GetModeOf(Call &call, Side side) {
    call.Return(Value::String(call.Words().ModeName(TargetOf(call.State(), side).values)));
}

void SetModeOf(Call &call, Side side) {
    const auto name = call.StringParam(0);
    if (!name) return;
    const Target target = TargetOf(call.State(), side);
    const auto resolved = call.Words().ForName(*name, target.values);
    if (!resolved)
        return call.Fail(kBadParams, "\"" + Printable(*name, 24) +
                                         "\" is not one of rig.get_modes on this radio");
    NoteDataMode(call, *name, *resolved);
    SetChoice(call, target, *resolved);
}

// [width, ""]: one filter, no upper/lower pair. "" when the radio does not
// say its width in this mode.
void GetBandwidth(Call &call, Side side) {
    const int width = call.Words().Width(TargetOf(call.State(), side).values);
    call.Return(
        Value::ArrayOf({Value::String(width > 0 ? std::to_string(width) : ""), Value::String("")}));
}

void SetBandwidth(Call &call, Side side) {
    const auto hertz = call.IntParam(0);
    if (!hertz) return;
    // fldigi packs two filters into one number for radios that have two.
    if (*hertz <= 0 || *hertz >= 0x8000)
        return call.Fail(kBadParams, "a width in Hz, not " + std::to_string(*hertz) +
                                         " (this radio has one filter choice)");
    const Target target = TargetOf(call.State(), side);
    const auto resolved = call.Words().ForWidth(*hertz, target.values);
    if (!resolved)
        return call.Fail(kRadioRefused, "the radio has no width to choose in " +
                                            call.Words().ModeName(target.values));
    SetChoice(call, target, *resolved);
}

void GetBandwidths(Call &call) {
    Value::Array list = {Value::String("Bandwidth")};
    for (int width : call.Words().Widths(call.State().Current()))
        list.push_back(Value::String(std::to_string(width)));
    call.Return(Value::ArrayOf({Value::ArrayOf(std::move(list))}));
}

void GetModeList(Call &call) {
    Value::Array names;
    for (const std::string &name : call.Words().ModeNames())
        names.push_back(Value::String(name));
    call.Return(Value::ArrayOf(std::move(names)));
}

void GetSideband(Call &call) {
    call.Return(Value::String(call.Words().Sideband(call.State().Current())));
}

void GetAB(Call &call) { call.Return(Value::String(call.State().currentVfo == 0 ? "A" : "B")); }

void SetAB(Call &call) {
    const auto which = call.StringParam(0);
    if (!which) return;
    if (*which != "A" && *which != "B")
        return call.Fail(kBadParams, "rig.set_AB takes \"A\" or \"B\"");
    const int vfo = *which == "A" ? 0 : 1;
    if (vfo == call.State().currentVfo) return call.Return(Value());
    call.Submit(SelectVfo{vfo}, Nothing);
}

} // namespace kovd::flrig
