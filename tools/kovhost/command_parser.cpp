/*
 * Turns typed text into checked values in stages: a line is cut into command texts, a command text
 * into words, and the first word picks the table row whose parse function reads the rest. The two
 * splitters follow the same quote rules, but the first keeps the quote marks because the second
 * still needs them to group words. Numbers are read by strict helpers that return nothing rather
 * than a partial or clamped value. No state is kept between calls.
 */
#include "tools/kovhost/command_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "tools/kovhost/command_table.h"

namespace kovhost {

namespace {

// The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can be.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A quote may open or close in the middle of a word, so a"b c"d is the single word ab cd. The
// other kind of quote is literal inside. On an unterminated quote the words already found are
// discarded.
std::vector<std::string> SplitWords(std::string_view text, std::string *error) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Set at the quote itself, so that "" yields an empty word instead of vanishing.
            inWord = true;
        } else if (IsSpace(c)) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content; clearing it gives the next word a
            // known start.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) {
        if (error != nullptr) *error = fmt::format("unterminated {} quote", quote);
        return {};
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> SplitCommands(std::string_view line, std::string *error) {
    std::vector<std::string> commands;
    std::string current;
    char quote = 0;
    auto finish = [&] {
        const bool blank = std::all_of(current.begin(), current.end(), IsSpace);
        if (!blank) commands.push_back(current);
        current.clear();
    };
    for (char c : line) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == '#') {
            // Reached only outside quotes, so dropping the rest of the line cannot leave a quote
            // open.
            break;
        } else if (c == ';') {
            finish();
        } else {
            current += c;
        }
    }
    if (quote != 0) {
        if (error != nullptr) *error = fmt::format("unterminated {} quote", quote);
        return {};
    }
    // The last command has no ';' after it.
    finish();
    return commands;
}

std::vector<std::string> CommandsFromArguments(const std::vector<std::string> &arguments) {
    const auto has = [&](auto predicate) {
        return std::any_of(arguments.begin(), arguments.end(), predicate);
    };
    const bool separated =
        has([](const std::string &a) { return a.find(';') != std::string::npos; });
    if (separated) {
        // Re-quote words with spaces so that SplitCommands keeps them whole.
        std::string line;
        for (const std::string &argument : arguments) {
            const bool spaced = std::any_of(argument.begin(), argument.end(), IsSpace);
            // An argument holding ';' stays bare so that it still separates commands, and one
            // holding '"' because an added pair would end early at it. The arguments open, 1;,
            // set, mode, CW 2.4k become: open 1; set mode "CW 2.4k".
            const bool quoted = spaced && argument.find(';') == std::string::npos &&
                                argument.find('"') == std::string::npos;
            if (!line.empty()) line += ' ';
            line += quoted ? fmt::format("\"{}\"", argument) : argument;
        }
        return SplitCommands(line, nullptr);
    }
    return arguments;
}

std::optional<int64_t> ParseInteger(std::string_view text, int64_t low, int64_t high) {
    // from_chars takes a '-' but no '+'; at most 18 digits follow the sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this, "+-5" would pass as -5 once the plus is gone.
        if (text.starts_with('-')) return std::nullopt;
    }
    // 18 digits stay below the int64_t limit, so the conversion cannot overflow.
    if (text.size() - (text.starts_with('-') ? 1 : 0) > 18) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x"; empty text fails with an error code.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Works on decimal digits as text, so no floating-point rounding can creep in. "-1.25k" splits
// into 1 and 25, three shifts give 1250, and the sign makes it -1250.
std::optional<int32_t> ParseHertz(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t digitsEnd = 0;
    while (digitsEnd < text.size() &&
           ((text[digitsEnd] >= '0' && text[digitsEnd] <= '9') || text[digitsEnd] == '.'))
        ++digitsEnd;
    const std::string number(text.substr(0, digitsEnd));
    const std::string unit = Lower(text.substr(digitsEnd));
    int scaleDigits = 0;
    if (unit.empty() || unit == "hz") {
        scaleDigits = 0;
    } else if (unit == "k" || unit == "khz") {
        scaleDigits = 3;
    } else if (unit == "m" || unit == "mhz") {
        scaleDigits = 6;
    } else {
        return std::nullopt;
    }
    const size_t point = number.find('.');
    std::string whole = number.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (fraction.find('.') != std::string::npos) return std::nullopt;
    // A point needs a digit after it: "14.k" is refused, while ".5k" gives 500.
    if (point != std::string::npos && fraction.empty()) return std::nullopt;
    // Shift the decimal point by the unit; what remains after it must be zeros.
    while (scaleDigits > 0) {
        whole += fraction.empty() ? '0' : fraction.front();
        if (!fraction.empty()) fraction.erase(0, 1);
        --scaleDigits;
    }
    // "1.2345k" leaves a 5 here and is refused; "1.2340k" leaves only a zero and gives 1234.
    if (fraction.find_first_not_of('0') != std::string::npos) return std::nullopt;
    const size_t significant = whole.find_first_not_of('0');
    // Leading zeros must not count towards ParseInteger's digit limit.
    whole = significant == std::string::npos ? "0" : whole.substr(significant);
    // The bound is wider than the result type because the sign is still to come: 2147483648 is
    // valid only when negative.
    const auto value = ParseInteger(whole, 0, int64_t{1} << 32);
    if (!value) return std::nullopt;
    const int64_t signedValue = negative ? -*value : *value;
    if (signedValue < std::numeric_limits<int32_t>::min() ||
        signedValue > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(signedValue);
}

ParseResult ParseCommand(std::string_view text) {
    std::string error;
    const std::vector<std::string> words = SplitWords(text, &error);
    if (!error.empty()) return ParseResult{std::nullopt, error};
    // Neither command nor error marks a blank line, and words[0] below needs at least one word.
    if (words.empty()) return ParseResult{};
    const CommandRow *row = FindCommand(words[0]);
    if (row == nullptr)
        return ParseResult{
            std::nullopt, fmt::format("unknown command '{}' (type 'help' for the list)", words[0])};
    return row->parse(*row, words);
}

} // namespace kovhost
