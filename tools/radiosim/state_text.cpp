#include "tools/radiosim/state_text.h"

#include <charconv>

namespace radiosim {

StateTextError::StateTextError(int line, const std::string &message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

namespace {

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) result.emplace_back(line.substr(start, i - start));
    }
    return result;
}

} // namespace

std::vector<StateLine> splitStateText(std::string_view text) {
    std::vector<StateLine> lines;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (const std::size_t hash = raw.find('#'); hash != std::string_view::npos)
            raw = raw.substr(0, hash);
        const std::vector<std::string> tokens = words(raw);
        if (tokens.empty()) continue;
        StateLine line{number, {}};
        for (std::size_t k = 0; k < tokens.size(); k += 2) {
            if (k + 1 == tokens.size())
                throw StateTextError(number, "'" + tokens[k] + "' needs a value after it");
            for (const StateField &earlier : line.fields)
                if (earlier.key == tokens[k])
                    throw StateTextError(number, "'" + tokens[k] + "' is given twice");
            line.fields.push_back({tokens[k], tokens[k + 1]});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void failStateLine(const StateLine &line, const std::string &message) {
    throw StateTextError(line.number, message);
}

std::int64_t stateInteger(const StateLine &line, const StateField &field, std::int64_t low,
                          std::int64_t high) {
    std::string_view digits = field.value;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        failStateLine(line, field.key + " '" + field.value + "' is not a whole number");
    if (value < low || value > high)
        failStateLine(line, field.key + " " + field.value + " is out of range " +
                                std::to_string(low) + ".." + std::to_string(high));
    return value;
}

} // namespace radiosim
