// Frequency, mode, VFO, clarifier and S-meter: the radio's values
// as the driver's cache holds them, and the sets that reach the radio.
#include <cmath>
#include <cstdio>

#include <boost/crc.hpp>
#include <kov_version.h>

#include "tools/kovd/rigctld/handlers.h"

namespace kovd::rigctld {
namespace {

std::string Text(int64_t value) { return std::to_string(value); }

constexpr const char *kOneVfo = "this radio has one VFO";

const Channel &Current(const Exchange &x) { return x.State().Current(); }
const RadioBounds &Bounds(const Exchange &x) { return x.State().bounds; }

// CRC-32 (zlib's), which Hamlib puts under its rig information.
uint32_t Crc32(const std::string &text) {
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    return crc.checksum();
}

} // namespace

// The name is matched case by case, so "main" is not known though "Main" and "MAIN" are. The words
// for the current VFO give back the `current` passed in. The result says nothing of whether the
// radio has that VFO: "VFOB" gives 1 on a one-VFO radio too, so a caller that will use the number
// must compare it with vfoCount.
std::optional<int> ParseVfo(const std::string &word, int current) {
    if (word == "VFOA" || word == "A" || word == "Main" || word == "MAIN") return 0;
    if (word == "VFOB" || word == "B" || word == "Sub" || word == "SUB") return 1;
    if (word == "currVFO" || word == "VFO" || word == "CURR") return current;
    return std::nullopt;
}

std::string VfoToken(int vfo) { return vfo == 0 ? "VFOA" : "VFOB"; }

// Gives "?" for a mode with no entry, so that one such VFO or channel does not cost the client a
// whole listing. GetMode, whose answer is the mode itself, fails instead.
std::string TokenOf(const HamlibModes &modes, int mode) {
    const ModeEntry *entry = modes.ForChoice(mode);
    return entry != nullptr ? entry->token : "?";
}

void GetFreq(Exchange &x) {
    // While split is on and this client has chosen VFOB, its plain frequency and mode commands
    // work on the stored transmit values, not on the radio's VFO. SetFreq, GetMode and
    // SetModeFromToken branch the same way before anything else.
    if (OnTransmitVfo(x)) return GetSplitFreq(x);
    x.Value("Frequency", Text(Current(x).frequency)).Finish(kOk);
}

void SetFreq(Exchange &x) {
    if (OnTransmitVfo(x)) return SetSplitFreq(x);
    const auto hertz = ParseFrequency(x.Words()[0]);
    if (!hertz) return x.Fail(kInvalidParameter);
    x.Submit(SetFrequency{*hertz});
}

void GetMode(Exchange &x) {
    if (OnTransmitVfo(x)) return GetSplitMode(x);
    const ModeEntry *entry = x.Modes().ForChoice(Current(x).mode);
    if (entry == nullptr) return x.Fail(kNotAvailable);
    x.Value("Mode", entry->token).Value("Passband", Text(x.Modes().PassbandOf(Current(x))));
    x.Finish(kOk);
}

void SetModeFromToken(Exchange &x) {
    if (OnTransmitVfo(x)) return SetSplitMode(x);
    const std::vector<std::string> &words = x.Words();
    // Stays -1 when the client sends the mode alone, and goes to Resolve as such, together with
    // the current channel's values.
    int64_t passband = -1;
    if (words.size() > 1) {
        const auto parsed = ParseInteger(words[1]);
        if (!parsed || !HamlibModes::KnownPassband(*parsed)) return x.Fail(kInvalidParameter);
        passband = *parsed;
    }
    const auto resolved = x.Modes().Resolve(words[0], passband, Current(x));
    // A word that is one of Hamlib's modes, but that Resolve finds nothing for on this radio, gets
    // -11; a word whose TokenBit is 0 gets -1.
    if (!resolved)
        return x.Fail(HamlibModes::TokenBit(words[0]) != 0 ? kNotAvailable : kInvalidParameter);
    NoteDataMode(x, words[0], *resolved);
    x.Submit(SetMode{resolved->mode, resolved->filter});
}

void GetVfo(Exchange &x) {
    // A client on the transmit VFO hears VFOB although the radio's own currentVfo has not moved;
    // other clients still hear the radio's.
    x.Value("VFO", OnTransmitVfo(x) ? "VFOB" : VfoToken(x.State().currentVfo)).Finish(kOk);
}

void SetVfo(Exchange &x) {
    const RadioState &state = x.State();
    const auto vfo = ParseVfo(x.Words()[0], state.currentVfo);
    if (!vfo) return x.Fail(kInvalidVfo);
    // Must come before the vfoCount check: with split on and a PTT line, VFOB (1) is a valid
    // choice even where vfoCount is 1, and the next line would refuse it. The call also updates
    // the client's onTransmitVfo when it returns false, so choosing VFOA leaves the transmit VFO.
    if (SelectTransmitVfo(x, *vfo)) return x.Finish(kOk);
    if (*vfo >= state.bounds.vfoCount) return x.Fail(kNotAvailable, kOneVfo);
    // Nothing is sent when the radio is already there, as with "currVFO", which ParseVfo turned
    // into this same number.
    if (*vfo == state.currentVfo) return x.Finish(kOk);
    x.Submit(SelectVfo{*vfo});
}

void GetVfoInfo(Exchange &x) {
    const RadioState &state = x.State();
    int vfo = state.currentVfo;
    if (!x.Words().empty()) {
        const auto parsed = ParseVfo(x.Words()[0], state.currentVfo);
        if (!parsed) return x.Fail(kInvalidVfo);
        if (*parsed >= state.bounds.vfoCount) return x.Fail(kNotAvailable, kOneVfo);
        vfo = *parsed;
    }
    // Here vfo is the current one or was checked against vfoCount; at() throws if the cache holds
    // fewer VFOs than that.
    const Channel &values = state.vfos.at(static_cast<size_t>(vfo));
    x.Value("Freq", Text(values.frequency))
        .Value("Mode", TokenOf(x.Modes(), values.mode))
        .Value("Width", Text(x.Modes().PassbandOf(values)))
        .Value("Split", "0")
        .Value("SatMode", "0");
    x.Finish(kOk);
}

// One line a VFO, the split, who we are, and a CRC-32 of the lines before
// it; an empty line ends the block.
void GetRigInfo(Exchange &x) {
    const RadioState &state = x.State();
    std::vector<std::string> lines;
    for (size_t vfo = 0; vfo < state.vfos.size(); ++vfo) {
        const Channel &values = state.vfos[vfo];
        const int on = static_cast<int>(vfo) == state.currentVfo ? 1 : 0;
        lines.push_back(
            "VFO=" + VfoToken(static_cast<int>(vfo)) + " Freq=" + Text(values.frequency) +
            " Mode=" + TokenOf(x.Modes(), values.mode) +
            " Width=" + Text(x.Modes().PassbandOf(values)) + " RX=" + Text(on) + " TX=" + Text(on));
    }
    lines.push_back("Split=0 SatMode=0");
    lines.push_back("Rig=" + state.radioName);
    lines.push_back("App=kovd");
    lines.push_back("Version=" KOV_VERSION);
    // The sum is taken over each line with its newline, the last one's included, and before the
    // CRC line joins the list; a line added after this point would not be covered.
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    // "CRC=0x" and eight digits take 14 characters and the terminator one more, so 24 is enough.
    char crc[24];
    std::snprintf(crc, sizeof crc, "CRC=0x%08x", Crc32(text));
    lines.push_back(crc);
    lines.push_back("");
    for (const std::string &line : lines)
        x.Value("", line);
    x.Finish(kOk);
}

void GetLevel(Exchange &x) {
    const bool strength = x.Words()[0] == "STRENGTH";
    if (!strength && x.Words()[0] != "RAWSTR") return x.Fail(kNotAvailable);
    // The one get here that submits a request instead of answering from State(). The callback
    // holds its own copy of `strength` and answers through the Exchange it is given, so it needs
    // nothing from this call's frame.
    x.Submit(ReadSMeter{}, [strength](const Reply &reply, Exchange &answer) {
        const SMeterState &meter = *reply.smeter;
        // STRENGTH is in dB relative to S9, rounded to a whole number with halves away from zero:
        // -5.5 gives "-6", and S9 itself "0". RAWSTR is the meter's reading unscaled.
        answer.Value("", strength ? Text(std::lround(meter.dbOverS9)) : Text(meter.raw));
    });
}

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

// Each token is followed by a space, the last one too, the same shape as ListVfos and ListLevels.
std::string ListModes(const Exchange &x) {
    std::string list;
    for (const std::string &token : x.Modes().Tokens())
        list += token + " ";
    return list;
}

std::string ListVfos(const Exchange &x) { return Bounds(x).vfoCount > 1 ? "VFOA VFOB " : "VFOA "; }

std::string ListLevels(const Exchange &) { return "STRENGTH RAWSTR "; }

} // namespace kovd::rigctld
