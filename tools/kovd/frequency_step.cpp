// The reduction of a frequency to the radios' 10 Hz step, and its bands.
#include "tools/kovd/frequency_step.h"

namespace kovd {

HeldFrequency HoldFrequency(int64_t hertz, const std::vector<TuningBand> &bands, FrequencyUse use) {
    HeldFrequency held;
    const std::string asked = "the frequency " + std::to_string(hertz) + " Hz";
    const std::string emptying = use == FrequencyUse::Store ? " (0 Hz empties the channel)" : "";
    if (use == FrequencyUse::Store && hertz == 0) {
        held.hertz = 0;
        return held;
    }
    // Integer division drops the remainder: 14074005 becomes 14074000. It truncates towards zero,
    // so -5 also becomes 0, which is why the sign is tested on hertz and not on reduced.
    const int64_t reduced = hertz / kFrequencyStepHz * kFrequencyStepHz;
    if (hertz < 0 || hertz > INT32_MAX || !InBands(bands, reduced)) {
        held.refusal =
            asked + " is outside what the radio tunes: " + DescribeBands(bands) + emptying;
        return held;
    }
    // Reached by 1 to 9 Hz when the bands include 0. For a store, sending that 0 would empty the
    // channel instead of storing a frequency.
    if (reduced <= 0) {
        held.refusal = asked + " is below the radio's first 10 Hz step" + emptying;
        return held;
    }
    held.hertz = static_cast<int32_t>(reduced);
    return held;
}

} // namespace kovd
