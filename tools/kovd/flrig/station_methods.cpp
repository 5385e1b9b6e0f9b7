// PTT and split, the S-meter, and what kovd answers by itself: the version
// it speaks, the radio's name and a summary, the meters and controls this
// link does not have, and the refusals of what the radio cannot do. PTT and
// split are the core's (TransmitState): what is answered is what it holds,
// and without a PTT line there is nothing to key.
#include <cmath>

#include <kov_version.h>

#include "tools/hostlib/smeter_scale.h"
#include "tools/kovd/flrig/methods.h"
#include "tools/kovd/log.h"

namespace kovd::flrig {
namespace {

// The version of flrig's interface these methods follow; clients read it to
// know which methods there are.
constexpr const char *kFlrigVersion = "2.0.0";

// The core's refusal, and once a client its reason and the cure in the log.
void SubmitTransmit(Call &call, Command command, const char *what) {
    call.Service().Submit(std::move(command), [call, what](const Reply &reply) mutable {
        if (reply.Ok()) return call.Return(Value());
        ClientNotes &client = call.Client();
        if (call.State().transmit.line.empty() && !client.toldNoPtt) {
            client.toldNoPtt = true;
            Log("flrig client " + client.peer + ": " + what + " refused: " + reply.message);
        }
        call.Refused(reply);
    });
}

std::string Text(int64_t value) { return std::to_string(value); }

} // namespace

void GetPtt(Call &call) { call.Return(Value::Int(call.State().transmit.keyed ? 1 : 0)); }

// 0 off; any other on (Hamlib's 1, 2 and 3 key the same line).
void SetPttOf(Call &call) {
    const auto on = call.IntParam(0);
    if (!on) return;
    if (*on < 0 || *on > 3) return call.Fail(kBadParams, "rig.set_ptt takes 0 or 1");
    // A call that waited past its connection's end: the core has already
    // been told the client left, so a key now would have no owner.
    if (*on != 0 && call.Client().gone)
        return call.Fail(kRadioRefused, "not keyed: the connection has closed");
    SubmitTransmit(call, SetPtt{*on != 0, call.Client().id}, "PTT on");
}

void GetSplit(Call &call) { call.Return(Value::Int(call.State().transmit.split ? 1 : 0)); }

void SetSplitOf(Call &call) {
    const auto on = call.IntParam(0);
    if (!on) return;
    if (*on != 0 && *on != 1) return call.Fail(kBadParams, "rig.set_split takes 0 or 1");
    SubmitTransmit(call, SetSplit{*on == 1}, "split on");
}

void GetSMeter(Call &call, MeterUnit unit) {
    call.Submit(ReadSMeter{}, [unit](const Reply &reply) {
        const double db = reply.smeter ? reply.smeter->dbOverS9 : -54.0;
        switch (unit) {
        case MeterUnit::FlrigScale:
            return Value::String(Text(FlrigScaleOf(DbmOf(db))));
        case MeterUnit::Dbm:
            return Value::String(Text(std::lround(DbmOf(db))));
        case MeterUnit::SUnits:
            break;
        }
        return Value::String(hostlib::SUnitsText(db));
    });
}

void GetVersion(Call &call) { call.Return(Value::String(kFlrigVersion)); }

void GetXcvr(Call &call) { call.Return(Value::String(call.State().radioName)); }

void GetInfo(Call &call) {
    const RadioState &state = call.State();
    const FlrigWords &words = call.Words();
    std::string text = "Xcvr: " + state.radioName + "\n";
    auto describe = [&](const Channel &values) {
        const int width = words.Width(values);
        return Text(values.frequency) + " Hz " + words.ModeName(values) +
               (width > 0 ? " " + Text(width) + " Hz" : "");
    };
    for (size_t vfo = 0; vfo < state.vfos.size(); ++vfo)
        text += std::string("VFO ") + static_cast<char>('A' + vfo) + ": " +
                describe(state.vfos[vfo]) + "\n";
    text += std::string("In use: ") + (state.currentVfo == 0 ? "A" : "B") + "\n";
    const TransmitState &transmit = state.transmit;
    text += std::string("Split: ") +
            (transmit.split ? "on, transmit " + Text(transmit.txFrequency) + " Hz" : "off") + "\n";
    text += std::string("PTT: ") +
            (transmit.line.empty() ? "no line"
             : transmit.keyed      ? "keyed"
                                   : "released") +
            "\n";
    text += "Server: kovd " KOV_VERSION "\n";
    call.Return(Value::String(text));
}

void AnswerZeroText(Call &call) { call.Return(Value::String("0")); }

void AnswerZero(Call &call) { call.Return(Value::Int(0)); }

void AnswerOne(Call &call) { call.Return(Value::String("1")); }

void CannotDo(Call &call) {
    call.Fail(kRadioRefused, call.Method() + ": the " + call.State().radioName +
                                 " cannot do this through its driver");
}

} // namespace kovd::flrig
