#include "tools/kovhost/command_parser.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

namespace kovhost {

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Join(const std::vector<std::string> &words, size_t from) {
    if (from >= words.size()) return {};
    return fmt::format(
        "{}", fmt::join(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(), " "));
}

ParseResult Fail(std::string message) { return ParseResult{std::nullopt, std::move(message)}; }

ParseResult Ok(Command command) { return ParseResult{std::move(command), {}}; }

struct VerbName {
    const char *word;
    CommandVerb verb;
};

constexpr VerbName kVerbs[] = {
    {"open", CommandVerb::Open},
    {"close", CommandVerb::Close},
    {"status", CommandVerb::Status},
    {"record", CommandVerb::Record},
    {"set", CommandVerb::Set},
    {"get", CommandVerb::Get},
    {"memwrite", CommandVerb::MemWrite},
    {"memread", CommandVerb::MemRead},
    {"memlist", CommandVerb::MemList},
    {"smeter", CommandVerb::SMeter},
    {"lasterror", CommandVerb::LastError},
    {"exports", CommandVerb::Exports},
    {"strings", CommandVerb::Strings},
    {"name", CommandVerb::Name},
    {"sleep", CommandVerb::Sleep},
    {"help", CommandVerb::Help},
    {"?", CommandVerb::Help},
    {"quit", CommandVerb::Quit},
    {"exit", CommandVerb::Quit},
};

struct ItemName {
    const char *word;
    DataItem item;
};

constexpr ItemName kItems[] = {
    {"frequency", DataItem::Frequency},
    {"freq", DataItem::Frequency},
    {"mode", DataItem::Mode},
    {"filter", DataItem::Filter},
    {"clarifier-a", DataItem::ClarifierA},
    {"clarifier-b", DataItem::ClarifierB},
    {"vfo", DataItem::Vfo},
};

struct FieldName {
    const char *word;
    CarrierField field;
};

constexpr FieldName kFields[] = {
    {"frequency", CarrierField::Frequency}, {"freq", CarrierField::Frequency},
    {"mode", CarrierField::Mode},           {"filter", CarrierField::Filter},
    {"clarifier", CarrierField::Clarifier}, {"switch-a", CarrierField::SwitchA},
    {"switch-b", CarrierField::SwitchB},
};

constexpr const char *kItemList = "frequency, mode, filter, clarifier-a, clarifier-b or vfo";
constexpr const char *kFieldList = "frequency, mode, filter, clarifier, switch-a or switch-b";

std::optional<DataItem> FindItem(std::string_view word) {
    const std::string lower = Lower(word);
    for (const ItemName &entry : kItems)
        if (lower == entry.word) return entry.item;
    return std::nullopt;
}

std::optional<CarrierField> FindField(std::string_view word) {
    const std::string lower = Lower(word);
    for (const FieldName &entry : kFields)
        if (lower == entry.word) return entry.field;
    return std::nullopt;
}

bool LooksNumeric(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ParseHertzValue(std::string_view text, const char *what, ItemValue *value) {
    const std::optional<int32_t> hertz = ParseHertz(text);
    if (!hertz)
        return fmt::format("'{}' is not {} (whole hertz, e.g. 14195000, 14195k, 14.195MHz)", text,
                           what);
    value->number = *hertz;
    return {};
}

// A choice: a number, or the name of one (resolved later, by the session).
std::string ParseChoiceValue(std::string_view text, ItemValue *value) {
    if (LooksNumeric(text)) {
        const auto number = ParseInteger(text, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max());
        if (!number) return fmt::format("'{}' is too large for a choice number", text);
        value->number = static_cast<int32_t>(*number);
    } else {
        value->name = std::string(text);
    }
    return {};
}

std::string ParseSwitchValue(std::string_view text, ItemValue *value) {
    const std::string lower = Lower(text);
    if (lower == "on" || lower == "1") {
        value->number = 1;
    } else if (lower == "off" || lower == "0") {
        value->number = 0;
    } else {
        return fmt::format("a switch is on or off, not '{}'", text);
    }
    return {};
}

std::optional<int> ParseChannel(std::string_view text) {
    const auto channel = ParseInteger(text, kFirstChannel, kLastChannel);
    if (!channel) return std::nullopt;
    return static_cast<int>(*channel);
}

std::string ChannelError(std::string_view text) {
    return fmt::format("'{}' is not a memory channel ({} to {})", text, kFirstChannel,
                       kLastChannel);
}

ParseResult ParseOpen(const std::vector<std::string> &words, Command command) {
    if (words.size() != 2) return Fail("usage: open PORT (the COM port number, 0 to 255)");
    const auto port = ParseInteger(words[1], 0, 255);
    if (!port) return Fail(fmt::format("'{}' is not a COM port number (0 to 255)", words[1]));
    command.port = static_cast<int>(*port);
    return Ok(std::move(command));
}

ParseResult ParseStatus(const std::vector<std::string> &words, Command command) {
    if (words.size() > 2) return Fail("usage: status [a|b]");
    if (words.size() == 2) {
        const std::string vfo = Lower(words[1]);
        if (vfo == "a") {
            command.vfo = 0;
        } else if (vfo == "b") {
            command.vfo = 1;
        } else {
            return Fail(fmt::format("the VFO is a or b, not '{}'", words[1]));
        }
    }
    return Ok(std::move(command));
}

ParseResult ParseRecord(const std::vector<std::string> &words, Command command) {
    if (words.size() == 2 && Lower(words[1]) == "all") {
        command.allItems = true;
    } else if (words.size() != 1) {
        return Fail("usage: record [all]");
    }
    return Ok(std::move(command));
}

std::string UnknownItem(const std::string &word) {
    return fmt::format("unknown item '{}': use {}", word, kItemList);
}

// The VFO: a or b, a choice number, or a choice name ("VFO B").
std::string ParseVfoValue(std::string_view text, ItemValue *value) {
    const std::string lower = Lower(text);
    if (lower == "a" || lower == "b") {
        value->number = lower == "a" ? 0 : 1;
        return {};
    }
    return ParseChoiceValue(text, value);
}

ParseResult ParseSet(const std::vector<std::string> &words, Command command) {
    if (words.size() < 2)
        return Fail(fmt::format("usage: set ITEM VALUE, ITEM one of {}", kItemList));
    const auto item = FindItem(words[1]);
    if (!item) return Fail(UnknownItem(words[1]));
    command.item = *item;
    if (words.size() < 3) return Fail("the value is missing");
    std::string error;
    switch (*item) {
    case DataItem::Frequency:
    case DataItem::ClarifierA:
    case DataItem::ClarifierB:
        if (words.size() != 3)
            return Fail(fmt::format("one value expected, not {}", words.size() - 2));
        error = ParseHertzValue(
            words[2], *item == DataItem::Frequency ? "a frequency" : "an offset", &command.value);
        break;
    case DataItem::Mode:
    case DataItem::Filter:
        // A name may hold spaces ("CW 2.4k"), typed with or without quotes.
        error = ParseChoiceValue(Join(words, 2), &command.value);
        break;
    case DataItem::Vfo:
        error = ParseVfoValue(Join(words, 2), &command.value);
        break;
    }
    if (!error.empty()) return Fail(error);
    return Ok(std::move(command));
}

ParseResult ParseGet(const std::vector<std::string> &words, Command command) {
    if (words.size() != 2) return Fail(fmt::format("usage: get ITEM, ITEM one of {}", kItemList));
    const auto item = FindItem(words[1]);
    if (!item) return Fail(UnknownItem(words[1]));
    command.item = *item;
    return Ok(std::move(command));
}

ParseResult ParseMemWrite(const std::vector<std::string> &words, Command command) {
    if (words.size() < 2) return Fail("usage: memwrite CHANNEL [FIELD VALUE]...");
    const auto channel = ParseChannel(words[1]);
    if (!channel) return Fail(ChannelError(words[1]));
    command.channel = *channel;
    for (size_t i = 2; i < words.size(); i += 2) {
        const auto field = FindField(words[i]);
        if (!field)
            return Fail(fmt::format("unknown memory field '{}': use {}", words[i], kFieldList));
        if (i + 1 >= words.size()) return Fail(fmt::format("{} needs a value", words[i]));
        CarrierOverride entry{*field, {}};
        const std::string &text = words[i + 1];
        std::string error;
        switch (*field) {
        case CarrierField::Frequency:
            error = ParseHertzValue(text, "a frequency", &entry.value);
            break;
        case CarrierField::Clarifier:
            error = ParseHertzValue(text, "an offset", &entry.value);
            break;
        case CarrierField::Mode:
        case CarrierField::Filter:
            error = ParseChoiceValue(text, &entry.value);
            break;
        case CarrierField::SwitchA:
        case CarrierField::SwitchB:
            error = ParseSwitchValue(text, &entry.value);
            break;
        }
        if (!error.empty()) return Fail(error);
        command.overrides.push_back(std::move(entry));
    }
    return Ok(std::move(command));
}

ParseResult ParseMemRead(const std::vector<std::string> &words, Command command) {
    if (words.size() != 2) return Fail("usage: memread CHANNEL");
    const auto channel = ParseChannel(words[1]);
    if (!channel) return Fail(ChannelError(words[1]));
    command.channel = *channel;
    return Ok(std::move(command));
}

ParseResult ParseMemList(const std::vector<std::string> &words, Command command) {
    command.channel = kFirstChannel;
    command.lastChannel = kLastChannel;
    if (words.size() > 2) return Fail("usage: memlist [FROM-TO]");
    if (words.size() == 2) {
        const std::string &range = words[1];
        const size_t dash = range.find('-');
        const std::string first = range.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : range.substr(dash + 1);
        const auto from = ParseChannel(first);
        if (!from) return Fail(ChannelError(first));
        const auto to = ParseChannel(last);
        if (!to) return Fail(ChannelError(last));
        if (*to < *from) return Fail(fmt::format("the range {} runs backwards", range));
        command.channel = *from;
        command.lastChannel = *to;
    }
    return Ok(std::move(command));
}

ParseResult ParseSMeter(const std::vector<std::string> &words, Command command) {
    bool countGiven = false;
    for (size_t i = 1; i < words.size(); i += 2) {
        std::string option = Lower(words[i]);
        if (option.rfind("--", 0) == 0) option.erase(0, 2);
        if (option != "every" && option != "count")
            return Fail("usage: smeter [--every MS] [--count N]");
        if (i + 1 >= words.size()) return Fail(fmt::format("--{} needs a number", option));
        if (option == "every") {
            const auto every = ParseInteger(words[i + 1], 0, 3600000);
            if (!every)
                return Fail(
                    fmt::format("'{}' is not an interval in ms (0 to 3600000)", words[i + 1]));
            command.everyMs = static_cast<int>(*every);
        } else {
            const auto count = ParseInteger(words[i + 1], 0, 1000000);
            if (!count)
                return Fail(fmt::format("'{}' is not a count (1 to 1000000, or 0 for no end)",
                                        words[i + 1]));
            command.count = static_cast<int>(*count);
            countGiven = true;
        }
    }
    // A poll with an interval and no count takes ten readings.
    if (command.everyMs && !countGiven) command.count = 10;
    return Ok(std::move(command));
}

ParseResult ParseSleep(const std::vector<std::string> &words, Command command) {
    if (words.size() != 2) return Fail("usage: sleep MS");
    const auto ms = ParseInteger(words[1], 0, 3600000);
    if (!ms) return Fail(fmt::format("'{}' is not a time in ms (0 to 3600000)", words[1]));
    command.sleepMs = static_cast<int>(*ms);
    return Ok(std::move(command));
}

ParseResult ParseNoArguments(const std::vector<std::string> &words, Command command) {
    if (words.size() != 1) return Fail("no arguments are taken");
    return Ok(std::move(command));
}

} // namespace

const char *DataItemWord(DataItem item) {
    switch (item) {
    case DataItem::Frequency:
        return "frequency";
    case DataItem::Mode:
        return "mode";
    case DataItem::Filter:
        return "filter";
    case DataItem::ClarifierA:
        return "clarifier-a";
    case DataItem::ClarifierB:
        return "clarifier-b";
    case DataItem::Vfo:
        return "vfo";
    }
    return "?";
}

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
            inWord = true;
        } else if (IsSpace(c)) {
            if (inWord) words.push_back(std::move(word));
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
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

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
    if (point != std::string::npos && fraction.empty()) return std::nullopt;
    // Shift the decimal point by the unit; what remains after it must be zeros.
    while (scaleDigits > 0) {
        whole += fraction.empty() ? '0' : fraction.front();
        if (!fraction.empty()) fraction.erase(0, 1);
        --scaleDigits;
    }
    if (fraction.find_first_not_of('0') != std::string::npos) return std::nullopt;
    const size_t significant = whole.find_first_not_of('0');
    whole = significant == std::string::npos ? "0" : whole.substr(significant);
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
    if (!error.empty()) return Fail(error);
    if (words.empty()) return ParseResult{};
    const std::string verbWord = Lower(words[0]);
    const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                   [&](const VerbName &entry) { return verbWord == entry.word; });
    if (verb == std::end(kVerbs))
        return Fail(fmt::format("unknown command '{}' (type 'help' for the list)", words[0]));
    Command command;
    command.verb = verb->verb;
    switch (command.verb) {
    case CommandVerb::Open:
        return ParseOpen(words, std::move(command));
    case CommandVerb::Status:
        return ParseStatus(words, std::move(command));
    case CommandVerb::Record:
        return ParseRecord(words, std::move(command));
    case CommandVerb::Set:
        return ParseSet(words, std::move(command));
    case CommandVerb::Get:
        return ParseGet(words, std::move(command));
    case CommandVerb::MemWrite:
        return ParseMemWrite(words, std::move(command));
    case CommandVerb::MemRead:
        return ParseMemRead(words, std::move(command));
    case CommandVerb::MemList:
        return ParseMemList(words, std::move(command));
    case CommandVerb::SMeter:
        return ParseSMeter(words, std::move(command));
    case CommandVerb::Sleep:
        return ParseSleep(words, std::move(command));
    case CommandVerb::Help:
        if (words.size() > 2) return Fail("usage: help [COMMAND]");
        if (words.size() == 2) command.topic = Lower(words[1]);
        return Ok(std::move(command));
    case CommandVerb::Close:
    case CommandVerb::LastError:
    case CommandVerb::Exports:
    case CommandVerb::Strings:
    case CommandVerb::Name:
    case CommandVerb::Quit:
        return ParseNoArguments(words, std::move(command));
    }
    return Fail(fmt::format("unknown command '{}'", words[0]));
}

} // namespace kovhost
