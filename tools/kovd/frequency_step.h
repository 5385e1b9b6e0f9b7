// The frequency a radio holds for the one asked: both radios' CAT frames
// carry 10 Hz steps, and the radio drops what lies below a step. Every door
// asks here before a frequency is sent, so that what it reads back is what
// the radio holds, and only within the bands the radio tunes.
#ifndef KOVD_FREQUENCY_STEP_H
#define KOVD_FREQUENCY_STEP_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kovd/tuning_range.h"

namespace kovd {

constexpr int64_t kFrequencyStepHz = 10;

// A VFO is tuned; a memory channel is stored, and one at 0 Hz is empty.
enum class FrequencyUse { Tune, Store };

struct HeldFrequency {
    std::optional<int32_t> hertz; // what the radio will hold
    std::string refusal;          // why it cannot hold it, when hertz is empty
};

// `hertz` reduced down to its step, or refused: outside the radio's bands
// (tuning_range.h), or on the step of 0 Hz, which tunes nothing; a store
// may ask for 0 Hz itself, the empty channel, but not 1..9 Hz, which would
// empty it.
HeldFrequency HoldFrequency(int64_t hertz, const std::vector<TuningBand> &bands, FrequencyUse use);

} // namespace kovd

#endif
