// What each radio tunes, in one table: the FT-990 from 100 kHz to 30 MHz,
// the FT-736R within its band modules. The record's bounds are wider than
// the radios (0 Hz up), so every frequency a door sends is held to these
// bands; a module the table does not name tunes its record's bounds.
#ifndef KOVD_TUNING_RANGE_H
#define KOVD_TUNING_RANGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kovd {

// One band, both ends tuned: `low` and `high` are frequencies the radio
// holds, on its 10 Hz steps.
struct TuningBand {
    int64_t low = 0;
    int64_t high = 0;
    bool operator==(const TuningBand &) const = default;
};

// The bands of the module's radio, lowest first, each inside the record's
// bounds; known before the port opens. A module the table does not name:
// its record's bounds recordLow..recordHigh.
std::vector<TuningBand> TuningBands(const std::string &moduleName, int64_t recordLow,
                                    int64_t recordHigh);

// Whether a frequency the radio holds lies in one of the bands.
bool InBands(const std::vector<TuningBand> &bands, int64_t hertz);

// The bands in words for a refusal or a hint: "0.1 to 29.99999 MHz", or
// "50 to 53.99999, 144 to 147.99999, ... MHz".
std::string DescribeBands(const std::vector<TuningBand> &bands);

} // namespace kovd

#endif
