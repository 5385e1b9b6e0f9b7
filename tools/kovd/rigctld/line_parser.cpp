#include "tools/kovd/rigctld/line_parser.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kovd::rigctld {

namespace {

// No command takes more; a line with more words is refused, not truncated.
constexpr size_t kMaxWords = 8;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsSeparator(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

std::vector<std::string> SplitWords(std::string_view text, bool *tooMany) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
            ++i;
        if (words.size() == kMaxWords) {
            *tooMany = true;
            return words;
        }
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

const std::vector<CommandInfo> &CommandTable() {
    static const std::vector<CommandInfo> table = {
        {CommandId::GetFreq, 'f', "get_freq", 0, 0},
        {CommandId::SetFreq, 'F', "set_freq", 1, 1},
        {CommandId::GetMode, 'm', "get_mode", 0, 0},
        {CommandId::SetMode, 'M', "set_mode", 1, 2},
        {CommandId::GetVfo, 'v', "get_vfo", 0, 0},
        {CommandId::SetVfo, 'V', "set_vfo", 1, 1},
        {CommandId::GetSplitVfo, 's', "get_split_vfo", 0, 0},
        {CommandId::SetSplitVfo, 'S', "set_split_vfo", 2, 2},
        {CommandId::GetPtt, 't', "get_ptt", 0, 0},
        {CommandId::SetPtt, 'T', "set_ptt", 1, 1},
        {CommandId::GetLevel, 'l', "get_level", 1, 1},
        {CommandId::SetLevel, 'L', "set_level", 2, 2},
        {CommandId::GetFunc, 'u', "get_func", 1, 1},
        {CommandId::SetFunc, 'U', "set_func", 2, 2},
        {CommandId::GetRit, 'j', "get_rit", 0, 0},
        {CommandId::SetRit, 'J', "set_rit", 1, 1},
        {CommandId::GetXit, 'z', "get_xit", 0, 0},
        {CommandId::SetXit, 'Z', "set_xit", 1, 1},
        {CommandId::GetMem, 'e', "get_mem", 0, 0},
        {CommandId::SetMem, 'E', "set_mem", 1, 1},
        {CommandId::GetChannel, 'h', "get_channel", 1, 1},
        {CommandId::SetChannel, 'H', "set_channel", 1, 1},
        {CommandId::VfoOp, 'G', "vfo_op", 1, 1},
        {CommandId::Quit, 'q', "quit", 0, 0},
        {CommandId::Quit, 'Q', "quit", 0, 0},
        {CommandId::ChkVfo, 0, "chk_vfo", 0, 0},
        {CommandId::DumpState, 0, "dump_state", 0, 0},
        {CommandId::DumpCaps, '1', "dump_caps", 0, 0},
        {CommandId::GetPowerstat, 0, "get_powerstat", 0, 0},
        {CommandId::SetPowerstat, 0, "set_powerstat", 1, 1},
        {CommandId::GetLockMode, 0, "get_lock_mode", 0, 0},
        {CommandId::SetLockMode, 0, "set_lock_mode", 1, 1},
        {CommandId::GetVfoInfo, 0, "get_vfo_info", 0, 1},
        {CommandId::SetVfoOpt, 0, "set_vfo_opt", 1, 1},
        {CommandId::GetInfo, '_', "get_info", 0, 0},
        {CommandId::Refresh, 0, "refresh", 0, 0},
    };
    return table;
}

ParseResult ParseLine(std::string_view line) {
    while (!line.empty() && IsSpace(line.back()))
        line.remove_suffix(1);
    while (!line.empty() && IsSpace(line.front()))
        line.remove_prefix(1);
    if (line.empty()) return BlankLine{};

    char separator = 0;
    if (IsSeparator(line.front())) {
        separator = line.front() == '+' ? '\n' : line.front();
        line.remove_prefix(1);
    }
    ParseError error;
    error.separator = separator;

    bool tooMany = false;
    std::vector<std::string> words = SplitWords(line, &tooMany);
    if (words.empty()) {
        error.code = kNotImplemented;
        error.message = "no command after the reply-form mark";
        return error;
    }
    const std::string name = words.front();
    words.erase(words.begin());

    const CommandInfo *info = nullptr;
    for (const CommandInfo &candidate : CommandTable()) {
        const bool match = name.size() > 1 && name[0] == '\\'
                               ? name.compare(1, std::string::npos, candidate.longName) == 0
                               : name.size() == 1 && candidate.shortName == name[0];
        if (match) {
            info = &candidate;
            break;
        }
    }
    if (info == nullptr) {
        error.code = kNotImplemented;
        error.message = "unknown command";
        return error;
    }
    error.info = info;
    const int count = static_cast<int>(words.size());
    if (tooMany || count > info->maxWords) {
        error.code = kInvalidParameter;
        error.message = std::string("too many arguments for ") + info->longName;
        return error;
    }
    if (count < info->minWords) {
        error.code = kInvalidParameter;
        error.message = std::string("missing argument for ") + info->longName;
        return error;
    }
    ParsedLine parsed;
    parsed.separator = separator;
    parsed.info = info;
    parsed.words = std::move(words);
    return parsed;
}

std::optional<int64_t> ParseFrequency(std::string_view word) {
    if (word.empty() || word.size() > 32) return std::nullopt;
    const std::string text(word);
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
              c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    if (value < -4.0e12 || value > 4.0e12) return std::nullopt;
    return static_cast<int64_t>(std::llround(value));
}

std::optional<int64_t> ParseInteger(std::string_view word) {
    if (word.empty() || word.size() > 12) return std::nullopt;
    size_t i = 0;
    if (word[0] == '-' || word[0] == '+') i = 1;
    if (i == word.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < word.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(word[i])) == 0) return std::nullopt;
        value = value * 10 + (word[i] - '0');
    }
    if (word[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

} // namespace kovd::rigctld
