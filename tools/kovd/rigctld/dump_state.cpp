/*
 * Builds the two texts that describe the radio to a client: a block whose meaning depends on line
 * order, and a list of labelled lines. Both are made from the state and modes passed in, and
 * nothing is kept between calls. Bands come from the same TuningBands call in each, so the receive
 * ranges agree. A PTT line, the VFO count, the clarifier and the memory channels decide what is
 * advertised beyond the fixed values.
 */
#include "tools/kovd/rigctld/dump_state.h"

#include <cstdio>

#include "tools/kovd/tuning_range.h"

namespace kovd::rigctld {

namespace {

std::string Hex(uint64_t value) {
    // The longest text is 0x with 16 digits and the terminator, 19 bytes, so 24 hold it.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Hertz(int64_t value) {
    char text[32];
    // The fraction is literal text, so no digits are lost through a double: 14074000 gives
    // 14074000.000000.
    std::snprintf(text, sizeof text, "%lld.000000", static_cast<long long>(value));
    return text;
}

uint64_t VfoMask(const RadioState &state) {
    // One VFO gives 0x1, two or more give 0x3.
    return state.bounds.vfoCount > 1 ? kVfoA | kVfoB : kVfoA;
}

} // namespace

// The reader takes the lines up to vfo_ops by position, so none may be dropped, added or moved,
// even when it has nothing to say. From there on lines are key=value, ended by done.
std::string DumpState(const RadioState &state, const HamlibModes &modes) {
    const RadioBounds &bounds = state.bounds;
    const uint64_t modeMask = modes.ModeMask();
    std::string text;
    auto line = [&text](const std::string &content) { text += content + "\n"; };
    line("1"); // protocol version
    line(std::to_string(kNetRigctlModel));
    line("0"); // ITU region
    // A receive range a band the radio tunes. A transmit range only with a
    // PTT line: without one no client should plan to transmit through us.
    std::string ranges;
    // With two VFOs, a band from 1800000 to 2000000 Hz starts its line with 1800000.000000
    // 2000000.000000 and ends it with -1 -1 0x3 0x0.
    for (const TuningBand &band :
         TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh))
        ranges += Hertz(band.low) + " " + Hertz(band.high) + " " + Hex(modeMask) + " -1 -1 " +
                  Hex(VfoMask(state)) + " 0x0\n";
    const bool ptt = !state.transmit.line.empty();
    // The ranges already end in newlines, so they bypass line(), which would add an empty one. The
    // row of seven zeros closes each list and is written even when the transmit list is empty, or
    // the reader would take the following lines for ranges.
    text += ranges;
    line("0 0 0 0 0 0 0");
    if (ptt) text += ranges;
    line("0 0 0 0 0 0 0");
    line(Hex(modeMask) + " 10"); // both radios tune in 10 Hz steps
    line("0 0");
    for (const ModeEntry &entry : modes.Modes()) {
        // A mode without a Hamlib token has no bit to list it under.
        if (entry.token.empty()) continue;
        const std::string bit = Hex(HamlibModes::TokenBit(entry.token));
        // Where the filter decides the width, the mode gets a line for each positive filter width;
        // otherwise it gets one line with its own passband, if that is positive.
        if (entry.filterDecides) {
            for (int width : modes.FilterWidths())
                if (width > 0) line(bit + " " + std::to_string(width));
        } else if (entry.passband > 0) {
            line(bit + " " + std::to_string(entry.passband));
        }
    }
    line("0 0");
    line(std::to_string(bounds.hasClarifier ? bounds.clarifierHigh : 0)); // max RIT
    line("0");                                                            // max XIT
    line("0");                                                            // max IF shift
    line("0");                                                            // announces
    // An empty list still takes its line, so the fields after it keep their places.
    line("");                                                             // preamps
    line("");                                                             // attenuators
    line("0x0");                                                          // get functions
    line("0x0");                                                          // set functions
    // The two bits, 30 and 26, print as 0x44000000.
    line(Hex(kLevelStrength | kLevelRawStr));                             // get levels
    line("0x0");                                                          // set levels
    line("0x0");                                                          // get parms
    line("0x0");                                                          // set parms
    // With memory channels this is 0x4 and 0x8 together, 0xc; without them it is 0x0.
    line("vfo_ops=" + Hex(bounds.memoryChannels > 0 ? kOpFromVfo | kOpToVfo : 0));
    line(ptt ? "ptt_type=0x1" : "ptt_type=0x0"); // RIG_PTT_RIG: keyed through us
    line("targetable_vfo=0x0");
    line("has_set_vfo=1");
    line("has_get_vfo=1");
    line("has_set_freq=1");
    line("has_get_freq=1");
    line("timeout=0");
    line("rig_model=" + std::to_string(kNetRigctlModel));
    line("done");
    return text;
}

std::string DumpCaps(const RadioState &state, const HamlibModes &modes) {
    const RadioBounds &bounds = state.bounds;
    std::string tokens;
    for (const std::string &token : modes.Tokens())
        tokens += token + " ";
    std::string text;
    text += "Caps dump for model: " + std::to_string(kNetRigctlModel) + "\n";
    text += "Model name:\t" + state.radioName + "\n";
    text += "Driver module:\t" + state.moduleName + "\n";
    text += "Device:\t" + state.device + "\n";
    text += state.transmit.line.empty() ? "PTT type:\tNone\n"
                                        : "PTT type:\tRig (" + state.transmit.line + ")\n";
    text +=
        "Receive range:\t" +
        DescribeBands(TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh)) +
        "\n";
    text += "Mode list:\t" + tokens + "\n";
    text += std::string("VFO list:\t") + (bounds.vfoCount > 1 ? "VFOA VFOB" : "VFOA") + "\n";
    text += "Max RIT:\t" + std::to_string(bounds.hasClarifier ? bounds.clarifierHigh : 0) + " Hz\n";
    text += "Memory channels:\t" + std::to_string(bounds.memoryChannels) + "\n";
    text += "Get level:\tSTRENGTH RAWSTR\n";
    return text;
}

} // namespace kovd::rigctld
