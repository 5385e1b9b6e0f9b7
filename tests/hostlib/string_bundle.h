// String bundles built by hand, byte for byte as a module stores them: code
// page (u16, little-endian), then 16 entries of length byte (text length
// + 1), text, NUL. nullptr marks an id without text.
#ifndef KOV_TESTS_HOSTLIB_STRING_BUNDLE_H
#define KOV_TESTS_HOSTLIB_STRING_BUNDLE_H

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/hostlib/string_tables.h"

namespace hostlib::testing {

using BundleTexts = std::array<const char *, kStringsPerBundle>;

// A text may be at most 254 bytes long, because its length plus one has to fit in a single byte.
inline std::vector<unsigned char> MakeBundle(const BundleTexts &texts, uint16_t codePage = 850) {
    std::vector<unsigned char> bytes{static_cast<unsigned char>(codePage & 0xFF),
                                     static_cast<unsigned char>(codePage >> 8)};
    for (const char *text : texts) {
        const size_t length = text != nullptr ? std::strlen(text) : 0;
        // The count includes the closing NUL, so an id without text is stored as two bytes, 1 and
        // 0, and still takes up its place; later ids would shift if it were left out.
        bytes.push_back(static_cast<unsigned char>(length + 1));
        // For nullptr the length is 0, which makes this an empty range.
        bytes.insert(bytes.end(), text, text + length);
        bytes.push_back(0);
    }
    return bytes;
}

// The FT-990's three bundles: filters from 60200, modes from 60500, VFOs from 60900.
inline StringTables Ft990Strings() {
    // Bundle n starts at id (n - 1) * 16, and the texts are placed to suit: 3763 starts at 60192,
    // so slot 8 is 60200; 3782 starts at 60496 and 3807 at 60896, so slot 4 is 60500 and 60900.
    StringTables strings;
    const BundleTexts filters = {nullptr, nullptr, nullptr,   nullptr,   nullptr,  nullptr,
                                 nullptr, nullptr, "2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz",
                                 nullptr, nullptr, nullptr,   nullptr};
    const BundleTexts modes = {nullptr,     nullptr,     nullptr,    nullptr,   "LSB",  "USB",
                               "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k", "FM 1", "FM 2",
                               "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
    const BundleTexts vfos = {nullptr, nullptr, nullptr, nullptr, "VFO A", "VFO B",
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr};
    for (const auto &[bundle, texts] :
         {std::pair{3763u, filters}, std::pair{3782u, modes}, std::pair{3807u, vfos}}) {
        const auto bytes = MakeBundle(texts);
        strings.AddBundle(bundle, bytes.data(), bytes.size());
    }
    return strings;
}

// Modes only, six of them from 60500 on; the gap at slot 10 ends the list. Filter and VFO ids have
// no text in this table.
inline StringTables Ft736Strings() {
    StringTables strings;
    const BundleTexts modes = {nullptr, nullptr,     nullptr, nullptr,     "LSB",   "USB",
                               "CW",    "CW Narrow", "FM",    "FM Narrow", nullptr, nullptr,
                               nullptr, nullptr,     nullptr, nullptr};
    const auto bytes = MakeBundle(modes);
    strings.AddBundle(3782, bytes.data(), bytes.size());
    return strings;
}

} // namespace hostlib::testing

#endif
