// The string tables a driver module carries for its host: OS/2 string
// bundles of 16 ids each (code page, then length byte, text, NUL per id).
#ifndef KOV_HOSTLIB_STRING_TABLES_H
#define KOV_HOSTLIB_STRING_TABLES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostlib {

constexpr int kStringsPerBundle = 16;

constexpr uint32_t FirstIdOfBundle(uint32_t bundle) { return (bundle - 1) * kStringsPerBundle; }

struct StringEntry {
    uint32_t bundle = 0;
    uint16_t codePage = 0;
    uint32_t id = 0;
    std::string text;
};

class StringTables {
public:
    // Reads one bundle as stored. Returns an error sentence and keeps
    // nothing of the bundle when it is malformed; an empty string otherwise.
    std::string AddBundle(uint32_t bundle, const unsigned char *data, size_t size);

    std::optional<std::string> Text(uint32_t id) const;

    // The names of a list's choices: the texts of consecutive ids from
    // firstId up to the first id without text.
    std::vector<std::string> Choices(uint32_t firstId) const;

    // The choice whose name matches, ignoring case and spaces.
    std::optional<int32_t> FindChoice(uint32_t firstId, std::string_view name) const;

    // Every id with text, in id order.
    std::vector<StringEntry> Entries() const;

private:
    std::map<uint32_t, StringEntry> entries_;
};

} // namespace hostlib

#endif
