/*
 * Turns state text into numbered lines of key and value strings, and single values into
 * range-checked integers. SplitStateText checks only the form of a line; which keys are known and
 * what range fits is for the caller to say, through UnknownField and StateInteger. Errors found on
 * a line go through StateLineError, which gives them its number.
 */
#include "tools/radiosim/state_text.h"

#include <fmt/format.h>

#include <charconv>

namespace radiosim {

std::string StateTextError::Text() const { return "line " + std::to_string(line) + ": " + message; }

namespace {

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < line.size()) {
        // Counting '\r' as a blank lets files with CRLF line ends read the same.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Trailing blanks leave start at the end of the line, which must not add an empty word.
        if (i > start) result.emplace_back(line.substr(start, i - start));
    }
    return result;
}

} // namespace

StateStatements SplitStateText(std::string_view text) {
    StateStatements statements;
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = raw.find('#'); hash != std::string_view::npos)
            raw = raw.substr(0, hash);
        const std::vector<std::string> tokens = Words(raw);
        if (tokens.empty()) continue;
        StateLine line{number, {}};
        // Words pair up from the left: "memory 5 frequency" gives memory=5, then at k = 2 finds no
        // fourth word and fails on 'frequency'. The first error drops the statements already
        // collected.
        for (std::size_t k = 0; k < tokens.size(); k += 2) {
            if (k + 1 == tokens.size())
                return {{}, StateLineError(line, "'" + tokens[k] + "' needs a value after it")};
            for (const StateField &earlier : line.fields)
                if (earlier.key == tokens[k])
                    return {{}, StateLineError(line, "'" + tokens[k] + "' is given twice")};
            line.fields.push_back({tokens[k], tokens[k + 1]});
        }
        statements.lines.push_back(std::move(line));
    }
    return statements;
}

StateTextError StateLineError(const StateLine &line, std::string message) {
    return {line.number, std::move(message)};
}

StateTextError UnknownField(const StateLine &line, const StateField &field,
                            std::string_view known) {
    return StateLineError(line,
                          fmt::format("unknown field '{}' (known here: {})", field.key, known));
}

std::optional<StateTextError> StateInteger(const StateLine &line, const StateField &field,
                                           std::int64_t low, std::int64_t high,
                                           std::int64_t &value) {
    std::string_view digits = field.value;
    // from_chars accepts a minus but no plus, so one plus is dropped: "+5" reads as 5. "+-5" keeps
    // its plus and is refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int64_t read = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
    // from_chars stops quietly at the first character it cannot use, so "12x" would read as 12
    // without the test on end.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return StateLineError(line, field.key + " '" + field.value + "' is not a whole number");
    if (read < low || read > high)
        return StateLineError(line, field.key + " " + field.value + " is out of range " +
                                        std::to_string(low) + ".." + std::to_string(high));
    // Set only after both checks, so the caller's value survives an error.
    value = read;
    return std::nullopt;
}

} // namespace radiosim
