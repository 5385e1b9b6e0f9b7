// What kovd answers without asking the radio: the capability block and
// the lists, who it is, the settings of Hamlib's own daemon that kovd has
// fixed, and the refusals.
#include <cstdio>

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

// kovd asks for no password: any is accepted, and opens nothing more.
void AcceptPassword(Exchange &x) { x.Finish(kOk); }

void RefreshRadio(Exchange &x) { x.Submit(Refresh{}); }

void NotAvailable(Exchange &x) { x.Fail(kNotAvailable); }

void Deprecated(Exchange &x) { x.Fail(kDeprecated); }

std::string ListNothing(const Exchange &) { return ""; }

} // namespace kovd::rigctld
