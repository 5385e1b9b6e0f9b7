/*
 * Translates between a radio's own mode and filter names and Hamlib's mode tokens and passbands.
 * The constructor matches the names against a fixed table once and fills modes_ and filterWidths_,
 * both indexed by the radio's choice numbers; the queries then only read them. PassbandOf goes
 * from a channel's state to a width, and Resolve goes from a token and width to a mode choice and
 * perhaps a filter. Tokens from clients are first brought to one spelling and then, for data modes
 * the radio lacks, to the mode that serves them.
 */
#include "tools/kovd/hamlib_modes.h"

#include <charconv>
#include <string>

namespace kovd {

namespace {

// name is matched exactly against the radio's text, and several names may share a token, which
// passband then tells apart. A passband of 0 means that no width is known.
struct KnownMode {
    const char *name;
    const char *token;
    int passband;
    bool filterable; // the filter decides its width where there is one
};

// The mode names the two modules carry. Widths come from the names where
// they carry one; the FT-736R's SSB and CW widths are the radio's nominal
// filters, so that "CW" and "CW Narrow" can be told apart by passband.
constexpr KnownMode kKnownModes[] = {
    {"LSB", "LSB", 2400, true},      {"USB", "USB", 2400, true},
    {"CW 2.4k", "CW", 2400, false},  {"CW 500", "CW", 500, false},
    {"AM 6k", "AM", 6000, false},    {"AM 2.4k", "AM", 2400, false},
    {"FM 1", "FM", 0, false},        {"FM 2", "FMN", 0, false},
    {"RTTY(LSB)", "RTTY", 0, true},  {"RTTY(USB)", "RTTYR", 0, true},
    {"PKT(LSB)", "PKTLSB", 0, true}, {"PKT(FM)", "PKTFM", 0, false},
    {"CW", "CW", 2400, false},       {"CW Narrow", "CW", 600, false},
    {"FM", "FM", 0, false},          {"FM Narrow", "FMN", 0, false},
};

struct TokenBitEntry {
    const char *token;
    int bit;
};

// Bit numbers of Hamlib's RIG_MODE_... flags.
constexpr TokenBitEntry kTokenBits[] = {
    {"AM", 0},      {"CW", 1},     {"USB", 2},  {"LSB", 3},   {"RTTY", 4},
    {"FM", 5},      {"WFM", 6},    {"CWR", 7},  {"RTTYR", 8}, {"PKTLSB", 10},
    {"PKTUSB", 11}, {"PKTFM", 12}, {"FMN", 21},
};

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// Hamlib 4.5's network client names the packet modes by their data-mode
// spelling.
std::string_view CanonicalToken(std::string_view token) {
    // The result is either a literal or the caller's own view, so it must not outlive the text
    // passed in.
    if (token == "FM-D") return "PKTFM";
    if (token == "USB-D") return "PKTUSB";
    if (token == "LSB-D") return "PKTLSB";
    return token;
}

// A data mode the radio lacks is served by the mode it uses for data.
struct DataMode {
    const char *token;
    const char *servedBy;
};
constexpr DataMode kDataModes[] = {{"PKTUSB", "USB"}, {"PKTLSB", "LSB"}, {"PKTFM", "FM"}};

} // namespace

// Reads the first number in a filter's name: "2.4k" gives 2.4 and the k makes it 2400, while "500
// Hz" gives 500. Text without a digit gives 0, which the callers treat as no known width. Adding
// 0.5 rounds, so a product just under a whole number does not lose 1 Hz.
int ParseWidth(std::string_view text) {
    const size_t digit = text.find_first_of("0123456789");
    if (digit == std::string_view::npos) return 0;
    const char *last = text.data() + text.size();
    double number = 0;
    const char *end = std::from_chars(text.data() + digit, last, number).ptr;
    while (end != last && *end == ' ')
        ++end;
    const double scale = end != last && (*end == 'k' || *end == 'K') ? 1000.0 : 1.0;
    return static_cast<int>(number * scale + 0.5);
}

HamlibModes::HamlibModes(const ChoiceNames &names) : names_(names) {
    const bool haveFilters = !names.filters.empty();
    // A filter without a readable width still gets its entry of 0, so that positions here stay
    // equal to the radio's filter numbers.
    for (const std::string &filter : names.filters)
        filterWidths_.push_back(ParseWidth(filter));
    for (size_t choice = 0; choice < names.modes.size(); ++choice) {
        ModeEntry entry;
        entry.choice = static_cast<int>(choice);
        entry.name = names.modes[choice];
        for (const KnownMode &known : kKnownModes) {
            if (entry.name != known.name) continue;
            entry.token = known.token;
            // With filters, USB gets passband 0 and its width comes from the filter in use;
            // without them it keeps the table's 2400. CW 500 keeps 500 either way.
            entry.filterDecides = known.filterable && haveFilters;
            entry.passband = entry.filterDecides ? 0 : known.passband;
            break;
        }
        // Unknown names are added too, with an empty token: ForChoice indexes modes_ by choice, so
        // leaving one out would shift those after it.
        modes_.push_back(entry);
    }
}

// Gives nullptr both for a number out of range and for a mode whose name is not in the table, so
// callers need a single check.
const ModeEntry *HamlibModes::ForChoice(int mode) const {
    if (mode < 0 || static_cast<size_t>(mode) >= modes_.size()) return nullptr;
    const ModeEntry &entry = modes_[static_cast<size_t>(mode)];
    return entry.token.empty() ? nullptr : &entry;
}

bool HamlibModes::HasNative(std::string_view token) const {
    for (const ModeEntry &entry : modes_)
        if (!entry.token.empty() && entry.token == token) return true;
    return false;
}

// FM-D first becomes PKTFM, then FM if the radio has FM but no packet FM of its own. A token
// nothing serves is returned as it is, and the caller then finds no entry for it.
std::string_view HamlibModes::ServedToken(std::string_view token) const {
    token = CanonicalToken(token);
    if (HasNative(token)) return token;
    for (const DataMode &data : kDataModes)
        if (token == data.token && HasNative(data.servedBy)) return data.servedBy;
    return token;
}

std::vector<std::string> HamlibModes::Tokens() const {
    std::vector<std::string> tokens;
    for (const ModeEntry &entry : modes_) {
        if (entry.token.empty()) continue;
        bool seen = false;
        for (const std::string &token : tokens)
            seen = seen || token == entry.token;
        if (!seen) tokens.push_back(entry.token);
    }
    // A data mode is offered only when another mode stands in for it; a native one is already in
    // the list from the loop above.
    for (const DataMode &data : kDataModes)
        if (!HasNative(data.token) && HasNative(data.servedBy)) tokens.emplace_back(data.token);
    return tokens;
}

// An unknown token gives 0, so ModeMask can combine the results without a check. FMN, for example,
// gives bit 21.
uint64_t HamlibModes::TokenBit(std::string_view token) {
    token = CanonicalToken(token);
    for (const TokenBitEntry &entry : kTokenBits)
        if (token == entry.token) return uint64_t{1} << entry.bit;
    return 0;
}

uint64_t HamlibModes::ModeMask() const {
    uint64_t mask = 0;
    for (const std::string &token : Tokens())
        mask |= TokenBit(token);
    return mask;
}

int HamlibModes::PassbandOf(const Channel &vfo) const {
    const ModeEntry *entry = ForChoice(vfo.mode);
    if (entry == nullptr) return 0;
    if (entry->filterDecides) {
        // A filter number outside the list, such as a negative one, counts as an unknown width.
        if (vfo.filter < 0 || static_cast<size_t>(vfo.filter) >= filterWidths_.size()) return 0;
        return filterWidths_[static_cast<size_t>(vfo.filter)];
    }
    return entry->passband;
}

// Widths come in the radio's order, unsorted, and WidthsOf relies on the first being the normal
// one. Unknown widths of 0 are left out.
std::vector<int> HamlibModes::Passbands(std::string_view token) const {
    token = ServedToken(token);
    std::vector<int> widths;
    for (const ModeEntry &entry : modes_) {
        if (entry.token.empty() || entry.token != token) continue;
        if (entry.filterDecides) {
            for (int width : filterWidths_)
                if (width > 0) widths.push_back(width);
        } else if (entry.passband > 0) {
            widths.push_back(entry.passband);
        }
    }
    return widths;
}

HamlibModes::Widths HamlibModes::WidthsOf(std::string_view token) const {
    const std::vector<int> widths = Passbands(token);
    Widths result;
    if (widths.empty()) return result;
    result.normal = widths.front();
    // narrow becomes the largest width below normal and wide the smallest above it. For 2400, 500,
    // 1800 and 6000, normal is 2400, narrow goes from 500 to 1800, and wide is 6000.
    for (int width : widths) {
        if (width < result.normal && width > result.narrow) result.narrow = width;
        if (width > result.normal && (result.wide == 0 || width < result.wide)) result.wide = width;
    }
    return result;
}

// Gives nothing when no mode of the radio has or serves the token. A filter is returned only where
// the filter decides the width and a positive passband was asked for.
std::optional<HamlibModes::Resolved> HamlibModes::Resolve(std::string_view token, int64_t passband,
                                                          const Channel &current) const {
    const std::string_view asked = CanonicalToken(token);
    token = ServedToken(asked);
    std::vector<const ModeEntry *> candidates;
    for (const ModeEntry &entry : modes_)
        if (!entry.token.empty() && entry.token == token) candidates.push_back(&entry);
    if (candidates.empty()) return std::nullopt;
    // Compared with the canonical spelling, so FM-D answered by a native PKTFM is not reported as
    // a substitution, while PKTUSB answered by USB is.
    const std::string servedAs = asked != token ? std::string(token) : std::string();

    const ModeEntry *currentEntry = ForChoice(current.mode);
    if (passband <= 0) {
        // -1 keeps the width: stay on the current choice when it has this token.
        if (passband < 0 && currentEntry != nullptr && currentEntry->token == token)
            return Resolved{current.mode, std::nullopt, servedAs};
        return Resolved{candidates.front()->choice, std::nullopt, servedAs};
    }
    const ModeEntry *best = candidates.front();
    if (best->filterDecides) {
        int32_t filter = 0;
        // The nearest width wins, and the strict comparison leaves a tie with the earlier filter.
        // With filters of 2400 and 500, asking for 1000 compares 1400 with 500 and picks the
        // second.
        for (size_t i = 1; i < filterWidths_.size(); ++i)
            if (Distance(filterWidths_[i], passband) <
                Distance(filterWidths_[static_cast<size_t>(filter)], passband))
                filter = static_cast<int32_t>(i);
        if (filterWidths_.empty()) return Resolved{best->choice, std::nullopt, servedAs};
        return Resolved{best->choice, filter, servedAs};
    }
    // Here the width belongs to the mode itself: with CW 2.4k and CW 500, asking for 600 compares
    // 1800 with 100 and picks CW 500.
    for (const ModeEntry *entry : candidates)
        if (Distance(entry->passband, passband) < Distance(best->passband, passband)) best = entry;
    return Resolved{best->choice, std::nullopt, servedAs};
}

} // namespace kovd
