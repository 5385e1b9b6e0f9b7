// Hamlib's words for the radio's choices: the mode tokens and passbands
// that stand for the module's mode and filter choices. Built once from the
// module's string tables. The rigctld door speaks these tokens; the flrig
// door names the same choices by the generic names Hamlib's FLRig client
// reads.
#ifndef KOVD_HAMLIB_MODES_H
#define KOVD_HAMLIB_MODES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kovd/radio_state.h"

namespace kovd {

struct ModeEntry {
    int choice = 0;
    std::string name;  // the module's own name, "CW 500"
    std::string token; // Hamlib's, "CW"
    // The width the mode itself stands for; 0 when the radio's own width
    // is not known to us. Ignored when the filter decides.
    int passband = 0;
    bool filterDecides = false; // the filter choice sets the width
};

class HamlibModes {
public:
    // Modes whose names kovd does not know get no token: they can be shown
    // but not reached through rigctld.
    explicit HamlibModes(const ChoiceNames &names);

    const ChoiceNames &Names() const { return names_; }
    const std::vector<ModeEntry> &Modes() const { return modes_; }
    // Width in Hz of each filter choice, parsed from its name ("2.4 kHz").
    const std::vector<int> &FilterWidths() const { return filterWidths_; }

    const ModeEntry *ForChoice(int mode) const;
    // Distinct tokens in the order of the modes, then the data modes the
    // radio lacks but serves with another mode (PKTUSB as USB).
    std::vector<std::string> Tokens() const;
    // The token that serves `token` on this radio: itself, or for a data
    // mode the radio lacks, the mode it uses for data.
    std::string_view ServedToken(std::string_view token) const;
    // Hamlib's bit mask of the tokens (rig.h's RIG_MODE_...).
    uint64_t ModeMask() const;
    static uint64_t TokenBit(std::string_view token);

    // The passband rigctld reports for a VFO.
    int PassbandOf(const Channel &vfo) const;

    // The widths a token can have, in the order \dump_state lists them
    // (the first is the normal one); empty for a token the radio lacks.
    std::vector<int> Passbands(std::string_view token) const;
    struct Widths {
        int normal = 0;
        int narrow = 0; // the widest below normal; 0: none
        int wide = 0;   // the narrowest above normal; 0: none
    };
    // Hamlib's normal, narrow and wide passband of a token.
    Widths WidthsOf(std::string_view token) const;

    struct Resolved {
        int32_t mode = 0;
        std::optional<int32_t> filter;
        std::string servedAs; // the token set for a data mode the radio lacks ("USB")
    };
    // Hamlib's passbands: -1 keeps the width, 0 is the mode's normal, else
    // hertz; any other below 1 means nothing and is refused.
    static bool KnownPassband(int64_t passband) { return passband >= -1; }
    // Hamlib's token and passband (-1 keep, 0 normal, else Hz) to choices.
    std::optional<Resolved> Resolve(std::string_view token, int64_t passband,
                                    const Channel &current) const;

private:
    bool HasNative(std::string_view token) const;

    ChoiceNames names_;
    std::vector<ModeEntry> modes_;
    std::vector<int> filterWidths_;
};

// "2.4 kHz" -> 2400, "500 Hz" -> 500; 0 when the text holds no width.
int ParseWidth(std::string_view text);

} // namespace kovd

#endif
