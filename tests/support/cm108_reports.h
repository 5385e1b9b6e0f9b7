// What a CM108 PTT line whose node is a regular file received: each 5-byte
// HID report read as "key" or "unkey" ("?" for any other), a repeat of the
// one before left out (the line is released at shutdown, then again as it
// closes).
#ifndef KOV_TESTS_SUPPORT_CM108_REPORTS_H
#define KOV_TESTS_SUPPORT_CM108_REPORTS_H

#include <string>
#include <vector>

namespace testsupport {

inline const std::string kCm108Unkeyed = std::string("\x00\x00\x00\x04\x00", 5);
inline const std::string kCm108Keyed = std::string("\x00\x00\x04\x04\x00", 5);

inline std::vector<std::string> Cm108Reports(const std::string &bytes) {
    std::vector<std::string> reports;
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const std::string report = bytes.substr(at, 5);
        const std::string word = report == kCm108Keyed     ? "key"
                                 : report == kCm108Unkeyed ? "unkey"
                                                           : "?";
        if (reports.empty() || reports.back() != word) reports.push_back(word);
    }
    return reports;
}

} // namespace testsupport

#endif
