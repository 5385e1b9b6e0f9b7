/*
 * Fills in two ready radio states by hand: one with memory channels, filters and a clarifier, one
 * that sets none of these. Both start from a default RadioState, so a field left out keeps its
 * default. Mode and filter numbers are indices into the name lists, whose lengths must match the
 * counts in the bounds.
 */
#include "tests/kovd/http/radio_states.h"

namespace kovd::http::testing {

RadioState Ft990State() {
    RadioState state;
    state.version = 1;
    state.moduleName = "kov_ft99";
    state.radioName = "FT-990";
    state.device = "/dev/ttyUSB0";
    state.phase = LinkPhase::Ready;
    state.haveBounds = state.haveRecord = true;
    // VFO B's mode 2 is "CW 2.4k" and its filter 2 is "500 Hz".
    state.vfos = {{14074000, 1, 0, 0, false, false}, {7040000, 2, 2, -120, true, false}};
    // Must equal bounds.memoryChannels; channels 2 to 89 stay default.
    state.memories.resize(90);
    state.memories[0] = {3573000, 0, 0, 0, false, false};
    state.memories[1] = {10136000, 1, 1, 0, false, false};
    RadioBounds &bounds = state.bounds;
    bounds.frequencyLow = 100000;
    bounds.frequencyHigh = 30000000;
    bounds.hasClarifier = true;
    bounds.clarifierLow = -9999;
    bounds.clarifierHigh = 9999;
    bounds.modeCount = 12;
    bounds.filterCount = 4;
    bounds.vfoCount = 2;
    bounds.memoryChannels = 90;
    state.names.modes = {"LSB",  "USB",  "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k",
                         "FM 1", "FM 2", "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
    state.names.filters = {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"};
    state.names.vfos = {"VFO A", "VFO B"};
    return state;
}

RadioState Ft736State() {
    RadioState state;
    state.version = 1;
    state.moduleName = "kov_ft73";
    state.radioName = "FT-736R";
    state.device = "/dev/ttyUSB1";
    state.phase = LinkPhase::Ready;
    state.haveBounds = state.haveRecord = true;
    // Mode 4 is "FM" in this radio's own list.
    state.vfos = {{145000000, 4, 0, 0, false, false}};
    RadioBounds &bounds = state.bounds;
    bounds.frequencyLow = 50000000;
    bounds.frequencyHigh = 1300000000;
    bounds.modeCount = 6;
    bounds.vfoCount = 1;
    state.names.modes = {"LSB", "USB", "CW", "CW-N", "FM", "FM-N"};
    return state;
}

} // namespace kovd::http::testing
