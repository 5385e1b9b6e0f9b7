// The reduction of a frequency to the radios' 10 Hz step, and its range.
#include "tools/kovd/frequency_step.h"

namespace kovd {

HeldFrequency HoldFrequency(int64_t hertz, int64_t low, int64_t high, FrequencyUse use) {
    HeldFrequency held;
    const std::string asked = "the frequency " + std::to_string(hertz) + " Hz";
    // The INT32_MAX test holds even where `high` is larger, so the narrowing cast below loses
    // nothing.
    if (hertz < low || hertz > high || hertz > INT32_MAX) {
        held.refusal = asked + " is outside the radio's range " + std::to_string(low) + " to " +
                       std::to_string(high) + " Hz";
        return held;
    }
    // Integer division drops the remainder: 14250007 becomes 14250000.
    const int64_t reduced = hertz / kFrequencyStepHz * kFrequencyStepHz;
    // Looks at the value before reduction: storing 7 Hz also reduces to 0 but is refused below,
    // while storing exactly 0 passes if `low` permits it.
    const bool emptyChannel = use == FrequencyUse::Store && hertz == 0;
    if (reduced <= 0 && !emptyChannel) {
        held.refusal = asked + " is below the radio's first 10 Hz step" +
                       (use == FrequencyUse::Store ? " (0 Hz empties the channel)" : "");
        return held;
    }
    held.hertz = static_cast<int32_t>(reduced);
    return held;
}

} // namespace kovd
