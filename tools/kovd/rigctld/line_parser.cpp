/*
 * Splits a client's line into commands and reads the numbers in their words. ParseLine calls
 * LineReader::Next until the line is used up, and each call appends one parsed command or one
 * error. An error swallows the rest of the line, while commands read before it stay in the result.
 * Commands are looked up in a table built once from the rows, and results point into that table.
 * The number readers return nothing unless the whole word is a number in range.
 */
#include "tools/kovd/rigctld/line_parser.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

namespace kovd::rigctld {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any punctuation but the backslash of long names, '?' (a query), '_'
// (get_info) and '#' (a comment in Hamlib's command files). '*' before a
// space, or alone, is the reset command itself.
bool IsSeparatorAt(std::string_view line) {
    // The line must not be empty; Next checks for its end first. The cast is needed because
    // ispunct is undefined for negative values.
    const unsigned char c = static_cast<unsigned char>(line.front());
    if (std::ispunct(c) == 0 || c == '\\' || c == '?' || c == '_' || c == '#') return false;
    // So "*" and "* f" name the command, while "*f" is f with '*' as its separator.
    return c != '*' || (line.size() > 1 && !IsSpace(line[1]));
}

// The rows' names and words, read at compile time: the parser links none
// of the rows' handlers.
constexpr std::array<CommandInfo, std::size(kCommandRows)> InfosOf(const auto &rows) {
    std::array<CommandInfo, std::size(kCommandRows)> infos{};
    for (size_t i = 0; i < infos.size(); ++i) {
        const CommandRow &row = rows[i];
        infos[i] = {row.id, row.shortName, row.longName, row.minWords, row.maxWords, row.reply};
    }
    return infos;
}
constexpr auto kCommands = InfosOf(kCommandRows);

// The row of CommandTable() (whose rows clients of the parser compare).
const CommandInfo *FindCommand(std::string_view name) {
    for (const CommandInfo &candidate : CommandTable()) {
        // A backslash and at least one more byte is a long name; otherwise a single byte is
        // compared with the short names. A shortName of 0 marks a row that has none. The cast
        // keeps bytes above 0x7f from turning negative where char is signed.
        const bool match = name.size() > 1 && name[0] == '\\'
                               ? name.substr(1) == candidate.longName
                               : name.size() == 1 && candidate.shortName != 0 &&
                                     candidate.shortName == static_cast<unsigned char>(name[0]);
        if (match) return &candidate;
    }
    return nullptr;
}

// Reads the commands of a line in turn.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // False at the end of the line.
    bool Next(std::vector<ParseResult> *out) {
        SkipSpaces();
        if (at_ == line_.size()) return false;
        const size_t start = at_;
        char separator = 0;
        if (IsSeparatorAt(line_.substr(at_))) {
            // '+' asks for the extended reply with one item a line, so its separator is a newline;
            // another mark separates with itself.
            separator = line_[at_] == '+' ? '\n' : line_[at_];
            ++at_;
        }
        ParseError error;
        error.separator = separator;
        auto fail = [&](int code, std::string message) {
            error.code = code;
            error.message = std::move(message);
            // The error keeps the text from its reply-form mark to the end of the line, since all
            // of that is skipped.
            error.text = std::string(line_.substr(start));
            out->emplace_back(std::move(error));
            at_ = line_.size(); // where the next command starts is not known
            return true;
        };
        // Checked only after the spaces, so a full line with trailing blanks is no error. One
        // command too many adds an error entry, and the result may then hold kMaxCommandsPerLine +
        // 1 entries.
        if (out->size() == kMaxCommandsPerLine)
            return fail(kInvalidParameter, "more commands on one line than are run");
        if (at_ == line_.size() || IsSpace(line_[at_]))
            return fail(kNotImplemented, "no command after the reply-form mark");
        // A long name runs to the next space; a short one is one byte.
        size_t nameEnd = at_ + 1;
        if (line_[at_] == '\\')
            while (nameEnd < line_.size() && !IsSpace(line_[nameEnd]))
                ++nameEnd;
        const CommandInfo *info = FindCommand(line_.substr(at_, nameEnd - at_));
        if (info == nullptr) return fail(kNotImplemented, "unknown command");
        // From here an error knows its command, so it can be answered in that command's form.
        error.info = info;
        at_ = nameEnd;

        ParsedCommand parsed;
        parsed.separator = separator;
        parsed.info = info;
        // A command that allows kMaxWords takes all that is left, and one word more is an error.
        // Other commands stop at their own maximum and leave the rest for the next call: with a
        // maximum of 1, "F 14074000 f" gives F its word and f is read as a new command.
        const bool restOfLine = info->maxWords == kMaxWords;
        while (restOfLine || static_cast<int>(parsed.words.size()) < info->maxWords) {
            // The first word may also follow a short name at once ("F14074000").
            SkipSpaces();
            if (at_ == line_.size()) break;
            if (static_cast<int>(parsed.words.size()) == kMaxWords)
                return fail(kInvalidParameter,
                            std::string("too many arguments for ") + info->longName);
            const size_t wordStart = at_;
            while (at_ < line_.size() && !IsSpace(line_[at_]))
                ++at_;
            parsed.words.emplace_back(line_.substr(wordStart, at_ - wordStart));
            if (parsed.words.front() == "?") break; // a query takes no more
        }
        if (static_cast<int>(parsed.words.size()) < info->minWords)
            return fail(kInvalidParameter, std::string("missing argument for ") + info->longName);
        // Includes the reply-form mark, since start lies before it.
        parsed.text = std::string(line_.substr(start, at_ - start));
        out->emplace_back(std::move(parsed));
        return true;
    }

private:
    void SkipSpaces() {
        while (at_ < line_.size() && IsSpace(line_[at_]))
            ++at_;
    }

    // A view of the caller's line, which must outlive the reader; results copy their text out of
    // it.
    std::string_view line_;
    // The next unread byte. It only moves forward, which is what ends the loop in ParseLine.
    size_t at_ = 0;
};

} // namespace

const std::vector<CommandInfo> &CommandTable() {
    // Built on the first call and never changed afterwards, so pointers to its rows stay valid and
    // can be compared.
    static const std::vector<CommandInfo> kTable(std::begin(kCommands), std::end(kCommands));
    return kTable;
}

std::vector<ParseResult> ParseLine(std::string_view line) {
    std::vector<ParseResult> commands;
    LineReader reader(line);
    // An empty or blank line gives no entries at all.
    while (reader.Next(&commands)) {
    }
    return commands;
}

// Takes decimals and exponents and rounds to whole hertz: "1.4074e7" gives 14074000, and
// "14074000.5" gives 14074001. The character check refuses "inf" and "nan", which from_chars would
// accept.
std::optional<int64_t> ParseFrequency(std::string_view word) {
    if (word.empty() || word.size() > 32) return std::nullopt;
    for (char c : word)
        if (!(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
              c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    // from_chars takes a '-' but no '+'.
    if (word.starts_with('+')) {
        word.remove_prefix(1);
        // Without this "+-5" would be read as -5.
        if (word.starts_with('-')) return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses a word that is only partly a number: "14.074.000" stops at the second
    // point.
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    // Both limits are allowed, and they keep the value far inside what llround can return.
    if (value < -4.0e12 || value > 4.0e12) return std::nullopt;
    return static_cast<int64_t>(std::llround(value));
}

std::optional<int64_t> ParseInteger(std::string_view word) {
    // The longest 32-bit value, -2147483648, has 11 characters, so nothing in range is lost here.
    if (word.size() > 12) return std::nullopt;
    // from_chars takes a '-' but no '+'.
    if (word.starts_with('+')) {
        word.remove_prefix(1);
        if (word.starts_with('-')) return std::nullopt;
    }
    // Read as 32 bits, so "2147483648" fails as out of range although the result type is wider. An
    // empty word or a lone '+' fails too.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

const char *RprtMeaning(int code) {
    // The position is the negated code, so the order must not change: -1 is "invalid parameter"
    // and -11 "feature not available".
    static const char *const kMeanings[] = {
        "ok",
        "invalid parameter",
        "invalid configuration",
        "out of memory",
        "not implemented",
        "timed out",
        "I/O error",
        "internal error",
        "protocol error",
        "command rejected by the radio",
        "argument truncated",
        "feature not available",
        "target VFO inaccessible",
        "communication bus error",
        "bus collision",
        "invalid pointer",
        "invalid VFO",
        "argument out of domain",
        "deprecated",
        "security error",
        "radio not powered on",
    };
    const int index = -code;
    // Positive codes and those past the table give an empty string, never a null pointer.
    if (index < 0 || index >= static_cast<int>(std::size(kMeanings))) return "";
    return kMeanings[index];
}

} // namespace kovd::rigctld
