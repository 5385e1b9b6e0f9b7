// PTT and split: the transmitter kovd keys through its --ptt line, and the
// split it makes by tuning to the transmit values before it keys. What is
// answered is what the core holds (TransmitState); without a PTT line
// there is nothing to key, and the client is told so once in the log.
#include "tools/kovd/log.h"
#include "tools/kovd/rigctld/handlers.h"

namespace kovd::rigctld {
namespace {

std::string Text(int64_t value) { return std::to_string(value); }

const TransmitState &Transmit(const Exchange &x) { return x.State().transmit; }
bool HaveLine(const Exchange &x) { return !Transmit(x).line.empty(); }

// -11, and once a client the reason and the cure in the log.
void RefuseWithoutLine(Exchange &x, const std::string &what) {
    if (!x.Client().toldNoPtt) {
        x.Client().toldNoPtt = true;
        Log("client " + x.Client().peer + ": " + what +
            " refused: no PTT line is configured; start kovd with --ptt rts:/dev/ttyUSB1 (or "
            "dtr:DEVICE, cm108:/dev/hidrawN[:GPIO]) to let clients transmit");
    }
    x.Fail(kNotAvailable, "no PTT line is configured");
}

// The stored transmit values; the current VFO's until the client set any.
Channel TransmitValues(const Exchange &x) {
    const TransmitState &transmit = Transmit(x);
    Channel values = x.State().Current();
    if (transmit.txFrequency != 0) values.frequency = static_cast<int32_t>(transmit.txFrequency);
    if (transmit.txMode) values.mode = *transmit.txMode;
    if (transmit.txFilter) values.filter = *transmit.txFilter;
    return values;
}

// MODE [PASSBAND] into a split's mode and filter; false when refused.
bool ReadMode(Exchange &x, size_t first, SetSplitValues *values) {
    const std::vector<std::string> &words = x.Words();
    int64_t passband = -1;
    if (words.size() > first + 1) {
        const auto parsed = ParseInteger(words[first + 1]);
        if (!parsed) {
            x.Fail(kInvalidParameter);
            return false;
        }
        passband = *parsed;
    }
    const auto resolved = x.Modes().Resolve(words[first], passband, TransmitValues(x));
    if (!resolved) {
        x.Fail(HamlibModes::TokenBit(words[first]) != 0 ? kNotAvailable : kInvalidParameter);
        return false;
    }
    NoteDataMode(x, words[first], *resolved);
    values->mode = resolved->mode;
    values->filter = resolved->filter;
    return true;
}

} // namespace

void NoteDataMode(Exchange &x, const std::string &asked, const HamlibModes::Resolved &resolved) {
    if (resolved.servedAs.empty() || x.Client().toldDataMode) return;
    x.Client().toldDataMode = true;
    Log("client " + x.Client().peer + ": " + asked + " is served as " + resolved.servedAs +
        ", the " + x.State().radioName + "'s mode for data; the radio will report " +
        resolved.servedAs);
}

bool OnTransmitVfo(const Exchange &x) { return x.Client().onTransmitVfo && Transmit(x).split; }

bool SelectTransmitVfo(Exchange &x, int vfo) {
    const bool split = Transmit(x).split && HaveLine(x);
    x.Client().onTransmitVfo = split && vfo == 1;
    // Back to VFOA: the radio's own, selected as usual unless it already is.
    return x.Client().onTransmitVfo || (split && x.State().currentVfo == vfo);
}

// What kovd last did to the line.
void GetPtt(Exchange &x) { x.Value("PTT", Transmit(x).keyed ? "1" : "0").Finish(kOk); }

// 0 off; 1 on, 2 on with the microphone, 3 on with the data input: the
// line keys the same for all three.
void SetPtt(Exchange &x) {
    const auto value = ParseInteger(x.Words()[0]);
    if (!value || *value < 0 || *value > 3) return x.Fail(kInvalidParameter);
    const bool on = *value != 0;
    if (!HaveLine(x)) return on ? RefuseWithoutLine(x, "PTT on") : x.Finish(kOk);
    x.Submit(kovd::SetPtt{on, x.Client().id});
}

void GetSplitVfo(Exchange &x) {
    const bool split = Transmit(x).split;
    x.Value("Split", split ? "1" : "0")
        .Value("TX VFO", split ? "VFOB" : VfoToken(x.State().currentVfo))
        .Finish(kOk);
}

// The transmit VFO is any the client names: kovd's split has no second
// VFO of the radio, only the stored transmit values.
void SetSplitVfo(Exchange &x) {
    const std::string &split = x.Words()[0];
    if (split != "0" && split != "1") return x.Fail(kInvalidParameter);
    if (!ParseVfo(x.Words()[1], x.State().currentVfo)) return x.Fail(kInvalidVfo);
    if (!HaveLine(x)) return split == "1" ? RefuseWithoutLine(x, "split on") : x.Finish(kOk);
    x.Submit(SetSplit{split == "1"});
}

void GetSplitFreq(Exchange &x) {
    x.Value("TX Frequency", Text(TransmitValues(x).frequency)).Finish(kOk);
}

void SetSplitFreq(Exchange &x) {
    const auto hertz = ParseFrequency(x.Words()[0]);
    if (!hertz) return x.Fail(kInvalidParameter);
    if (!HaveLine(x)) return RefuseWithoutLine(x, "a split frequency");
    x.Submit(SetSplitValues{*hertz, std::nullopt, std::nullopt});
}

void GetSplitMode(Exchange &x) {
    const Channel values = TransmitValues(x);
    const ModeEntry *entry = x.Modes().ForChoice(values.mode);
    if (entry == nullptr) return x.Fail(kNotAvailable);
    x.Value("TX Mode", entry->token)
        .Value("TX Passband", Text(x.Modes().PassbandOf(values)))
        .Finish(kOk);
}

void SetSplitMode(Exchange &x) {
    SetSplitValues values;
    if (!ReadMode(x, 0, &values)) return;
    if (!HaveLine(x)) return RefuseWithoutLine(x, "a split mode");
    x.Submit(values);
}

void GetSplitFreqMode(Exchange &x) {
    const Channel values = TransmitValues(x);
    const ModeEntry *entry = x.Modes().ForChoice(values.mode);
    if (entry == nullptr) return x.Fail(kNotAvailable);
    x.Value("TX Frequency", Text(values.frequency))
        .Value("TX Mode", entry->token)
        .Value("TX Passband", Text(x.Modes().PassbandOf(values)))
        .Finish(kOk);
}

void SetSplitFreqMode(Exchange &x) {
    const auto hertz = ParseFrequency(x.Words()[0]);
    if (!hertz) return x.Fail(kInvalidParameter);
    SetSplitValues values;
    values.hertz = *hertz;
    if (!ReadMode(x, 1, &values)) return;
    if (!HaveLine(x)) return RefuseWithoutLine(x, "a split frequency and mode");
    x.Submit(values);
}

} // namespace kovd::rigctld
