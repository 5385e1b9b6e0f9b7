// flrig's words for the radio's values: the generic mode names Hamlib's
// FLRig client reads (the filter choice carried as the bandwidth), the
// sideband, the widths a mode offers, and the S-meter on flrig's 0..100
// scale. Built once from Hamlib's tokens for the module's modes. Pure.
#ifndef KOVD_FLRIG_FLRIG_WORDS_H
#define KOVD_FLRIG_FLRIG_WORDS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_state.h"

namespace kovd::flrig {

class FlrigWords {
public:
    explicit FlrigWords(const ChoiceNames &names);

    // What rig.get_modes lists: the radio's modes by their generic names,
    // then the data modes it serves with another mode ("USB-D" as USB).
    const std::vector<std::string> &ModeNames() const { return modeNames_; }
    // The name of a VFO's mode; the module's own name where Hamlib has none.
    std::string ModeName(const Channel &vfo) const;
    // "U" or "L": the sideband the mode is on.
    std::string Sideband(const Channel &vfo) const;
    // The VFO's width in Hz; 0 when the radio does not say.
    int Width(const Channel &vfo) const { return modes_.PassbandOf(vfo); }
    // The widths the VFO's mode can have, narrowest last as the filters go.
    std::vector<int> Widths(const Channel &vfo) const;

    // A listed name (exactly) to the mode choice, keeping the width where
    // the mode has that width; nullopt for a name not listed.
    std::optional<HamlibModes::Resolved> ForName(std::string_view name,
                                                 const Channel &current) const;
    // The choice of the VFO's mode nearest to `hertz` (a filter, or CW's
    // wide or narrow choice); nullopt when the mode offers no width.
    std::optional<HamlibModes::Resolved> ForWidth(int64_t hertz, const Channel &current) const;

private:
    std::string TokenOfName(std::string_view name) const;

    HamlibModes modes_;
    std::vector<std::string> modeNames_;
    std::vector<std::string> nameTokens_; // the token of each listed name
};

// dBm of a reading in dB over S9 (S9 is -73 dBm).
double DbmOf(double dbOverS9);
// flrig's 0..100 scale: 0 is S0 (-127 dBm), 50 is S9, 100 is S9+60 dB.
int FlrigScaleOf(double dbm);

} // namespace kovd::flrig

#endif
