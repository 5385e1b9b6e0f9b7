// A readable name for one row of a parameterised test: its number and the
// words that tell it apart, as the identifier the test runner wants
// ("13_POSTApiSetNotValidJSON"), so that a failure names its row and CTest
// does not name it by the row's bytes.
#ifndef TESTS_SUPPORT_CASE_NAME_H
#define TESTS_SUPPORT_CASE_NAME_H

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string CaseName(size_t index, std::string_view words) {
    constexpr size_t kMaxLength = 56;
    std::string name = std::to_string(index) + "_";
    bool wordStart = true;
    for (const char c : words) {
        if (name.size() >= kMaxLength) break;
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStart = true;
            continue;
        }
        // Numbers apart stay apart: "127.0.0.1" is 127_0_0_1.
        if (wordStart && std::isdigit(static_cast<unsigned char>(c)) != 0 &&
            std::isdigit(static_cast<unsigned char>(name.back())) != 0)
            name += '_';
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
}

} // namespace testsupport

#endif
