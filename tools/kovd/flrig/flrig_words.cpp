/*
 * Translates between the radio's mode choices and the names and widths flrig clients use. The
 * constructor turns the modes' Hamlib tokens into two parallel lists, names and tokens; later
 * lookups read those lists, or go from a VFO's mode choice to its entry and on through the token.
 * Nothing changes after construction. The two free functions at the end turn S-meter readings into
 * dBm and flrig's scale.
 */
#include "tools/kovd/flrig/flrig_words.h"

#include <algorithm>
#include <cmath>

namespace kovd::flrig {

namespace {

struct GenericName {
    const char *token; // Hamlib's
    const char *name;  // what Hamlib's FLRig client maps to that token
    bool lower;        // on the lower sideband
};

// The names Hamlib's FLRig client understands. FM-D is not among them: the
// FT-990's packet FM is offered under it for clients that take any name.
constexpr GenericName kGenericNames[] = {
    {"USB", "USB", false},      {"LSB", "LSB", true},      {"CW", "CW", false},
    {"CWR", "CW-R", true},      {"AM", "AM", false},       {"FM", "FM", false},
    {"FMN", "FM-N", false},     {"RTTY", "RTTY", true},    {"RTTYR", "RTTY-R", false},
    {"PKTUSB", "USB-D", false}, {"PKTLSB", "LSB-D", true}, {"PKTFM", "FM-D", false},
};

const GenericName *ForToken(std::string_view token) {
    for (const GenericName &generic : kGenericNames)
        if (token == generic.token) return &generic;
    return nullptr;
}

} // namespace

FlrigWords::FlrigWords(const ChoiceNames &names) : modes_(names) {
    for (const std::string &token : modes_.Tokens()) {
        const GenericName *generic = ForToken(token);
        if (generic == nullptr) continue;
        modeNames_.emplace_back(generic->name);
        nameTokens_.push_back(token);
    }
    // A mode Hamlib has no token for is still shown by its own name.
    for (const ModeEntry &entry : modes_.Modes()) {
        if (!entry.token.empty() && ForToken(entry.token) != nullptr) continue;
        if (entry.name.empty()) continue;
        modeNames_.push_back(entry.name);
        // The empty token keeps both lists the same length, so one index serves both, and sends
        // ForName on to look the mode up by its own name.
        nameTokens_.emplace_back();
    }
}

std::string FlrigWords::ModeName(const Channel &vfo) const {
    if (const ModeEntry *entry = modes_.ForChoice(vfo.mode))
        if (const GenericName *generic = ForToken(entry->token)) return generic->name;
    // Without a generic name the choice itself serves as an index into the modes, so it is
    // range-checked first; a value outside gives an empty name.
    const auto &modes = modes_.Modes();
    if (vfo.mode >= 0 && static_cast<size_t>(vfo.mode) < modes.size())
        return modes[static_cast<size_t>(vfo.mode)].name;
    return {};
}

std::string FlrigWords::Sideband(const Channel &vfo) const {
    const ModeEntry *entry = modes_.ForChoice(vfo.mode);
    const GenericName *generic = entry != nullptr ? ForToken(entry->token) : nullptr;
    return generic != nullptr && generic->lower ? "L" : "U";
}

std::vector<int> FlrigWords::Widths(const Channel &vfo) const {
    const ModeEntry *entry = modes_.ForChoice(vfo.mode);
    if (entry == nullptr) return {};
    return modes_.Passbands(entry->token);
}

// Empty means either a name that is not listed or a listed one without a token; ForName tells the
// two apart.
std::string FlrigWords::TokenOfName(std::string_view name) const {
    for (size_t i = 0; i < modeNames_.size(); ++i)
        if (modeNames_[i] == name) return nameTokens_[i];
    return {};
}

std::optional<HamlibModes::Resolved> FlrigWords::ForName(std::string_view name,
                                                         const Channel &current) const {
    const std::string token = TokenOfName(name);
    if (!token.empty()) return modes_.Resolve(token, -1, current);
    // A mode listed by its own name.
    for (const ModeEntry &entry : modes_.Modes())
        if (!entry.name.empty() && entry.name == name &&
            (entry.token.empty() || ForToken(entry.token) == nullptr))
            return HamlibModes::Resolved{entry.choice, std::nullopt, {}};
    return std::nullopt;
}

std::optional<HamlibModes::Resolved> FlrigWords::ForWidth(int64_t hertz,
                                                          const Channel &current) const {
    const ModeEntry *entry = modes_.ForChoice(current.mode);
    if (entry == nullptr || hertz <= 0 || modes_.Passbands(entry->token).empty())
        return std::nullopt;
    return modes_.Resolve(entry->token, hertz, current);
}

double DbmOf(double dbOverS9) { return -73.0 + dbOverS9; }

int FlrigScaleOf(double dbm) {
    // NaN would pass through clamp, and lround has no defined result for it.
    if (std::isnan(dbm)) return 0;
    // Two slopes meet at S9: -100 dBm gives 27 * 50 / 54 = 25, -73 gives 50 from either formula,
    // and -53 gives 50 + 20 * 5 / 6, rounded to 67. The clamp holds readings past either end at 0
    // or 100.
    const double value =
        dbm <= -73.0 ? (dbm + 127.0) * 50.0 / 54.0 : 50.0 + (dbm + 73.0) * 5.0 / 6.0;
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0)));
}

} // namespace kovd::flrig
