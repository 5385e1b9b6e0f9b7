/*
 * Unpacks string bundles from raw bytes into one map keyed by id and answers lookups from it.
 * AddBundle fills the map; Choices and FindChoice read it by counting up from a first id, so a
 * choice's value is its distance from that id.
 */
#include "tools/hostlib/string_tables.h"

#include <cctype>

namespace hostlib {

namespace {

// The casts matter because isspace and tolower are undefined for negative values, which bytes
// above 127 become where char is signed.
std::string Folded(std::string_view text) {
    std::string result;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string StringTables::AddBundle(uint32_t bundle, const unsigned char *data, size_t size) {
    const std::string where = "string bundle " + std::to_string(bundle);
    if (bundle == 0) return where + " has no ids (bundles count from 1)";
    if (data == nullptr || size < 2) return where + " is too short to hold its code page";
    const auto codePage = static_cast<uint16_t>(data[0] | (data[1] << 8));
    // Entries gather here first, so an error in a late slot leaves entries_ untouched.
    std::map<uint32_t, StringEntry> found;
    size_t at = 2;
    for (int slot = 0; slot < kStringsPerBundle; ++slot) {
        const std::string entry = where + ", id " + std::to_string(FirstIdOfBundle(bundle) + slot);
        if (at >= size) return entry + ": the bundle ends before it";
        // The length counts the text and its NUL: "USB" is stored as 4, U, S, B, 0, and the next
        // entry starts 5 bytes on.
        const size_t length = data[at];
        if (length == 0) return entry + ": length byte 0 (an empty id has length 1)";
        if (at + 1 + length > size) return entry + ": its text runs past the end of the bundle";
        if (data[at + length] != 0) return entry + ": its text is not closed by a NUL";
        const char *text = reinterpret_cast<const char *>(data + at + 1);
        if (length > 1) {
            const uint32_t id = FirstIdOfBundle(bundle) + static_cast<uint32_t>(slot);
            found[id] = StringEntry{bundle, codePage, id, std::string(text, length - 1)};
        }
        at += 1 + length;
    }
    // An id that already has text is overwritten by the newer bundle.
    for (auto &[id, value] : found)
        entries_[id] = std::move(value);
    return {};
}

std::optional<std::string> StringTables::Text(uint32_t id) const {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    return found->second.text;
}

std::vector<std::string> StringTables::Choices(uint32_t firstId) const {
    std::vector<std::string> names;
    // Ids run on across bundles, so a list may span several of them.
    for (uint32_t id = firstId;; ++id) {
        const auto text = Text(id);
        if (!text) break;
        names.push_back(*text);
    }
    return names;
}

std::optional<int32_t> StringTables::FindChoice(uint32_t firstId, std::string_view name) const {
    const std::string wanted = Folded(name);
    const std::vector<std::string> names = Choices(firstId);
    for (size_t i = 0; i < names.size(); ++i)
        if (Folded(names[i]) == wanted) return static_cast<int32_t>(i);
    return std::nullopt;
}

std::vector<StringEntry> StringTables::Entries() const {
    std::vector<StringEntry> result;
    for (const auto &[id, entry] : entries_)
        result.push_back(entry);
    return result;
}

} // namespace hostlib
