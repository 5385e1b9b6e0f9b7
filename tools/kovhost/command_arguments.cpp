/*
 * Turns the words of one typed command into a Command. Each parser gets the command's table row
 * and the words, with the command word itself at index 0; it checks the word count, converts the
 * arguments and returns a ParseResult holding either the command or a message. The value helpers
 * share one convention: an empty string means success and the value is written through the
 * pointer, other text is the error to show. Two name tables serve both the lookups and the lists
 * in the messages. Names of modes and filters stay text here, since only the session can resolve
 * them.
 */
#include "tools/kovhost/command_arguments.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace kovhost {

namespace {

// An alias row is accepted as input but left out of the word lists and of DataItemWord, so each
// item needs one row that is not an alias.
struct ItemName {
    const char *word;
    DataItem item;
    bool alias;
};

// Words here must be lower case: FindItem lowers the typed word, not the table's.
constexpr ItemName kItems[] = {
    {"frequency", DataItem::Frequency, false},
    {"freq", DataItem::Frequency, true},
    {"mode", DataItem::Mode, false},
    {"filter", DataItem::Filter, false},
    {"clarifier-a", DataItem::ClarifierA, false},
    {"clarifier-b", DataItem::ClarifierB, false},
    {"vfo", DataItem::Vfo, false},
};

struct FieldName {
    const char *word;
    CarrierField field;
    bool alias;
};

constexpr FieldName kFields[] = {
    {"frequency", CarrierField::Frequency, false}, {"freq", CarrierField::Frequency, true},
    {"mode", CarrierField::Mode, false},           {"filter", CarrierField::Filter, false},
    {"clarifier", CarrierField::Clarifier, false}, {"switch-a", CarrierField::SwitchA, false},
    {"switch-b", CarrierField::SwitchB, false},
};

// Works on both tables because it needs just the word and alias members; the array reference lets
// the compiler supply N.
template <typename Row, size_t N> Words MainWords(const Row (&rows)[N]) {
    Words words;
    for (const Row &row : rows)
        if (!row.alias) words.emplace_back(row.word);
    return words;
}

// "a, b or c"
std::string ListOf(const Words &words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // The last word is joined with " or ", the earlier ones with commas. A single word comes
        // out alone, and no words give an empty text.
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

const std::string &ItemList() {
    static const std::string kList = ListOf(ItemWords());
    return kList;
}

// Rebuilds a name that was split at its spaces: "set mode CW 2.4k" with from = 2 gives "CW 2.4k".
// A start past the last word gives an empty string.
std::string Join(const Words &words, size_t from) {
    if (from >= words.size()) return {};
    return fmt::format(
        "{}", fmt::join(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(), " "));
}

ParseResult Fail(std::string message) { return ParseResult{std::nullopt, std::move(message)}; }

ParseResult Ok(Command command) { return ParseResult{std::move(command), {}}; }

Command CommandOf(const CommandRow &row) {
    Command command;
    command.verb = row.verb;
    return command;
}

std::string Usage(const CommandRow &row) { return fmt::format("usage: {}", row.usage); }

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

// One leading sign is allowed, then digits alone: "-3" and "12" pass, while "2.4k" and a bare "-"
// do not and so are treated as names.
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
    // Reached on success alone, so a refused text leaves the caller's value as it was.
    value->number = *hertz;
    return {};
}

// A choice: a number, or the name of one (resolved later, by the session).
// A name of blanks alone ("" typed in quotes) names nothing.
std::string ParseChoiceValue(std::string_view text, const char *what, ItemValue *value) {
    // all_of is true for an empty range, so this catches an empty text as well as one of blanks.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return fmt::format("the {} is empty: give its name or number", what);
    if (LooksNumeric(text)) {
        const auto number = ParseInteger(text, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max());
        // Digits that do not fit 32 bits, such as 99999999999, are refused here and do not fall
        // through to become a name.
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

// The VFO: a or b, a choice number, or a choice name ("VFO B").
std::string ParseVfoValue(std::string_view text, ItemValue *value) {
    const std::string lower = Lower(text);
    if (lower == "a" || lower == "b") {
        // The letters are shorthand for choice numbers: "b" and "1" both store 1. A longer text
        // such as "VFO B" goes on below and is kept as a name.
        value->number = lower == "a" ? 0 : 1;
        return {};
    }
    return ParseChoiceValue(text, "VFO", value);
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

std::string UnknownItem(const std::string &word) {
    return fmt::format("unknown item '{}': use {}", word, ItemList());
}

// Maps each field to its value syntax. The label passed along appears only in the error message.
std::string ParseFieldValue(CarrierField field, const std::string &text, ItemValue *value) {
    switch (field) {
    case CarrierField::Frequency:
        return ParseHertzValue(text, "a frequency", value);
    case CarrierField::Clarifier:
        return ParseHertzValue(text, "an offset", value);
    case CarrierField::Mode:
        return ParseChoiceValue(text, "mode", value);
    case CarrierField::Filter:
        return ParseChoiceValue(text, "filter", value);
    case CarrierField::SwitchA:
    case CarrierField::SwitchB:
        return ParseSwitchValue(text, value);
    }
    return {};
}

} // namespace

// Built on the first call and kept, so callers may hold the reference; ItemList relies on this
// when it builds its own text.
const Words &ItemWords() {
    static const Words kWords = MainWords(kItems);
    return kWords;
}

const Words &FieldWords() {
    static const Words kWords = MainWords(kFields);
    return kWords;
}

// Skips aliases, so Frequency gives "frequency" and not "freq", whatever the order of the rows. An
// item with no main row gives "?".
const char *DataItemWord(DataItem item) {
    for (const ItemName &entry : kItems)
        if (entry.item == item && !entry.alias) return entry.word;
    return "?";
}

ParseResult ParseOpen(const CommandRow &row, const Words &words) {
    if (words.size() != 2)
        return Fail(fmt::format("{} (the COM port number, 0 to 255)", Usage(row)));
    const auto port = ParseInteger(words[1], 0, 255);
    if (!port) return Fail(fmt::format("'{}' is not a COM port number (0 to 255)", words[1]));
    Command command = CommandOf(row);
    command.port = static_cast<int>(*port);
    return Ok(std::move(command));
}

ParseResult ParseStatus(const CommandRow &row, const Words &words) {
    if (words.size() > 2) return Fail(Usage(row));
    Command command = CommandOf(row);
    // Without a second word, command.vfo keeps the value CommandOf left in it.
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

ParseResult ParseRecord(const CommandRow &row, const Words &words) {
    Command command = CommandOf(row);
    if (words.size() == 2 && Lower(words[1]) == "all") {
        // A second word other than "all" fails the first test and, making two words, ends in the
        // usage message.
        command.allItems = true;
    } else if (words.size() != 1) {
        return Fail(Usage(row));
    }
    return Ok(std::move(command));
}

ParseResult ParseSet(const CommandRow &row, const Words &words) {
    if (words.size() < 2) return Fail(fmt::format("{}, ITEM one of {}", Usage(row), ItemList()));
    const auto item = FindItem(words[1]);
    // The item is checked before the value, so a misspelt item is reported as unknown even when no
    // value follows it.
    if (!item) return Fail(UnknownItem(words[1]));
    Command command = CommandOf(row);
    command.item = *item;
    if (words.size() < 3) return Fail("the value is missing");
    std::string error;
    switch (*item) {
    case DataItem::Frequency:
    case DataItem::ClarifierA:
    case DataItem::ClarifierB:
        // These values are one word each: "set frequency 14.195 MHz" has four words and is refused
        // with "not 2", while "14.195MHz" is a single value.
        if (words.size() != 3)
            return Fail(fmt::format("one value expected, not {}", words.size() - 2));
        error = ParseHertzValue(
            words[2], *item == DataItem::Frequency ? "a frequency" : "an offset", &command.value);
        break;
    case DataItem::Mode:
    case DataItem::Filter:
        // A name may hold spaces ("CW 2.4k"), typed with or without quotes.
        error = ParseChoiceValue(Join(words, 2), *item == DataItem::Mode ? "mode" : "filter",
                                 &command.value);
        break;
    case DataItem::Vfo:
        error = ParseVfoValue(Join(words, 2), &command.value);
        break;
    }
    if (!error.empty()) return Fail(error);
    return Ok(std::move(command));
}

ParseResult ParseGet(const CommandRow &row, const Words &words) {
    if (words.size() != 2) return Fail(fmt::format("{}, ITEM one of {}", Usage(row), ItemList()));
    const auto item = FindItem(words[1]);
    if (!item) return Fail(UnknownItem(words[1]));
    Command command = CommandOf(row);
    command.item = *item;
    return Ok(std::move(command));
}

// The usage of memwrite and memread names the channel in full, where the
// reference's narrow column has CH.
ParseResult ParseMemWrite(const CommandRow &row, const Words &words) {
    if (words.size() < 2) return Fail("usage: memwrite CHANNEL [FIELD VALUE]...");
    const auto channel = ParseChannel(words[1]);
    if (!channel) return Fail(ChannelError(words[1]));
    Command command = CommandOf(row);
    command.channel = *channel;
    // Walks FIELD VALUE pairs: in "memwrite 5 mode USB freq 14195k" the fields sit at 2 and 4,
    // their values at 3 and 5. A value is exactly one word here, unlike in ParseSet, so a name
    // with spaces must arrive as one word.
    for (size_t i = 2; i < words.size(); i += 2) {
        const auto field = FindField(words[i]);
        if (!field)
            return Fail(
                fmt::format("unknown memory field '{}': use {}", words[i], ListOf(FieldWords())));
        if (i + 1 >= words.size()) return Fail(fmt::format("{} needs a value", words[i]));
        CarrierOverride entry{*field, {}};
        const std::string error = ParseFieldValue(*field, words[i + 1], &entry.value);
        // The first bad pair drops the whole command, including the overrides already collected.
        if (!error.empty()) return Fail(error);
        // Kept in typed order; a field given twice adds two entries.
        command.overrides.push_back(std::move(entry));
    }
    return Ok(std::move(command));
}

ParseResult ParseMemRead(const CommandRow &row, const Words &words) {
    if (words.size() != 2) return Fail("usage: memread CHANNEL");
    const auto channel = ParseChannel(words[1]);
    if (!channel) return Fail(ChannelError(words[1]));
    Command command = CommandOf(row);
    command.channel = *channel;
    return Ok(std::move(command));
}

ParseResult ParseMemList(const CommandRow &row, const Words &words) {
    Command command = CommandOf(row);
    // With no range typed, the whole span of channels is listed.
    command.channel = kFirstChannel;
    command.lastChannel = kLastChannel;
    if (words.size() > 2) return Fail(Usage(row));
    if (words.size() == 2) {
        const std::string &range = words[1];
        const size_t dash = range.find('-');
        const std::string first = range.substr(0, dash);
        // "10-20" splits into "10" and "20". Without a dash, find gives npos, substr takes the
        // whole word, and "7" becomes the range 7 to 7.
        const std::string last = dash == std::string::npos ? first : range.substr(dash + 1);
        const auto from = ParseChannel(first);
        if (!from) return Fail(ChannelError(first));
        const auto to = ParseChannel(last);
        if (!to) return Fail(ChannelError(last));
        // Equal ends pass, so "7-7" is one channel.
        if (*to < *from) return Fail(fmt::format("the range {} runs backwards", range));
        command.channel = *from;
        command.lastChannel = *to;
    }
    return Ok(std::move(command));
}

ParseResult ParseSMeter(const CommandRow &row, const Words &words) {
    Command command = CommandOf(row);
    // Tells a typed count of 0, which means no end, from no count at all; the value alone could
    // not show the difference.
    bool countGiven = false;
    // Options come as name and number pairs in either order, and a repeated one overwrites the
    // earlier value.
    for (size_t i = 1; i < words.size(); i += 2) {
        std::string option = Lower(words[i]);
        // The dashes are optional: "--every 500" and "every 500" read the same.
        if (option.rfind("--", 0) == 0) option.erase(0, 2);
        if (option != "every" && option != "count") return Fail(Usage(row));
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

ParseResult ParseSleep(const CommandRow &row, const Words &words) {
    if (words.size() != 2) return Fail(Usage(row));
    // The upper limit is one hour, the same as for the S-meter interval.
    const auto ms = ParseInteger(words[1], 0, 3600000);
    if (!ms) return Fail(fmt::format("'{}' is not a time in ms (0 to 3600000)", words[1]));
    Command command = CommandOf(row);
    command.sleepMs = static_cast<int>(*ms);
    return Ok(std::move(command));
}

ParseResult ParseHelp(const CommandRow &row, const Words &words) {
    if (words.size() > 2) return Fail(Usage(row));
    Command command = CommandOf(row);
    // Lowered but not checked here: an unknown topic still parses.
    if (words.size() == 2) command.topic = Lower(words[1]);
    return Ok(std::move(command));
}

ParseResult ParseNoArguments(const CommandRow &row, const Words &words) {
    // The command word is itself counted, so a size of 1 means nothing was typed after it.
    if (words.size() != 1) return Fail("no arguments are taken");
    return Ok(CommandOf(row));
}

} // namespace kovhost
