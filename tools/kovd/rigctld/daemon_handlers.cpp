// What kovd answers without asking the radio: the capability block and
// the lists, who it is, the settings of Hamlib's own daemon that kovd has
// fixed, the settings a client may read, and the refusals.
#include <cstdio>
#include <optional>

#include <kov_version.h>

#include "tools/kovd/rigctld/dump_state.h"
#include "tools/kovd/rigctld/handlers.h"

namespace kovd::rigctld {
namespace {

// As Hamlib prints a width: "2.4000 kHz", "500.0 Hz".
std::string WidthText(int hertz) {
    char text[32];
    if (hertz >= 1000)
        std::snprintf(text, sizeof text, "%.4f kHz", hertz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.1f Hz", static_cast<double>(hertz));
    return text;
}

std::optional<std::string> ConfValue(const RadioState &state, const std::string &token) {
    if (token == "rig_pathname") return state.device;
    if (token == "ptt_type") return state.transmit.line.empty() ? "None" : "RIG";
    return std::nullopt;
}

} // namespace

void Quit(Exchange &x) { x.Quit(); }

void ChkVfo(Exchange &x) { x.Send(x.Separator() != 0 ? "ChkVFO: 0\n" : "0\n"); }

void SendDumpState(Exchange &x) { x.Send(DumpState(x.State(), x.Modes())); }

void SendDumpCaps(Exchange &x) { x.Send(DumpCaps(x.State(), x.Modes())); }

void GetPowerstat(Exchange &x) { x.Value("Power Status", "1").Finish(kOk); }

void GetLockMode(Exchange &x) { x.Value("Locked", "0").Finish(kOk); }

void AcceptOnlyOff(Exchange &x) { x.Fail(x.Words()[0] == "0" ? kOk : kNotAvailable); }

void GetInfo(Exchange &x) { x.Value("Info", x.State().radioName).Finish(kOk); }

// The tokens on one line, then each token's normal, narrow and wide
// passband.
void GetModes(Exchange &x) {
    x.Value("", ListModes(x)).Value("", "Bandwidths:");
    for (const std::string &token : x.Modes().Tokens()) {
        const HamlibModes::Widths widths = x.Modes().WidthsOf(token);
        x.Value("", "\t" + token + "\tNormal: " + WidthText(widths.normal) + ",\tNarrow: " +
                        WidthText(widths.narrow) + ",\tWide: " + WidthText(widths.wide));
    }
    x.Finish(kOk);
}

void GetModeBandwidths(Exchange &x) {
    const std::string &token = x.Words()[0];
    if (HamlibModes::TokenBit(token) == 0) return x.Fail(kInvalidParameter);
    if (x.Modes().Passbands(token).empty()) return x.Fail(kNotAvailable);
    const HamlibModes::Widths widths = x.Modes().WidthsOf(token);
    x.Value("", "Mode=" + token)
        .Value("", "Normal=" + std::to_string(widths.normal) + "Hz")
        .Value("", "Narrow=" + std::to_string(widths.narrow) + "Hz")
        .Value("", "Wide=" + std::to_string(widths.wide) + "Hz")
        .Finish(kOk);
}

void GetVfoList(Exchange &x) { x.Value("VFOs", ListVfos(x)).Finish(kOk); }

// Both radios tune in 10 Hz steps (as \dump_state says).
void GetTuningStep(Exchange &x) { x.Value("Tuning Step", "10").Finish(kOk); }

// kovd never notices a knob turned between downloads.
void GetTwiddle(Exchange &x) { x.Value("Timeout", "0").Finish(kOk); }

// Replies end their lines with a newline; Hamlib prints it in hex.
void GetSeparator(Exchange &x) { x.Value("Separator", "0xa").Finish(kOk); }

void RefusePassword(Exchange &x) {
    x.Fail(kNotAvailable, "kovd has no password: none is needed, and none is checked");
}

void ClientVersion(Exchange &x) { x.Value("Version", x.Words()[0]).Finish(kOk); }

void HamlibVersion(Exchange &x) {
    x.Value("", "kovd " KOV_VERSION)
        .Value("", "serving the rigctld protocol of Hamlib 4.6 (kovd is not Hamlib)")
        .Finish(kOk);
}

// rig_pathname: the radio's port; ptt_type: RIG while kovd keys a line of
// its own (the client keys through kovd), else None.
void GetConf(Exchange &x) {
    const std::string &token = x.Words()[0];
    const auto value = ConfValue(x.State(), token);
    if (!value) return x.Fail(kInvalidParameter, "no setting " + token);
    x.Value("", token + "=" + *value).Finish(kOk);
}

// What kovd serves is set on its command line, not by a client.
void SetConf(Exchange &x) {
    const std::string &token = x.Words()[0];
    const auto value = ConfValue(x.State(), token);
    if (!value) return x.Fail(kInvalidParameter, "no setting " + token);
    if (*value != x.Words()[1])
        return x.Fail(kNotAvailable, token + " is " + *value + ", set on kovd's command line");
    x.Finish(kOk);
}

void RefreshRadio(Exchange &x) { x.Submit(Refresh{}); }

void NotAvailable(Exchange &x) { x.Fail(kNotAvailable); }

void Deprecated(Exchange &x) { x.Fail(kDeprecated); }

std::string ListNothing(const Exchange &) { return ""; }

} // namespace kovd::rigctld
