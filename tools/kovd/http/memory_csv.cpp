/*
 * Writes the radio's memory channels as CSV text, reads such text back, and turns a row read into
 * a write command. ParseMemoryCsv checks only the text's form: ReadHeader finds the columns, and
 * ReadRow uses them to fill a CsvChannel per line. ToMemoryWrite then judges one row against the
 * radio's state, its mode and filter names and its ranges. ReadHeader and ReadRow report trouble
 * as a sentence, and an empty string means success.
 */
#include "tools/kovd/http/memory_csv.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "tools/kovd/command_rules.h"
#include "tools/kovd/http/command_check.h"

namespace kovd::http {

namespace {

std::string NameOf(const std::vector<std::string> &names, int32_t choice) {
    // The negative case is ruled out first, since the cast would turn -1 into a huge index; a
    // choice without a name is written as its number.
    if (choice >= 0 && static_cast<size_t>(choice) < names.size())
        return names[static_cast<size_t>(choice)];
    return std::to_string(choice);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Blanks go first and then one pair of quotes, so blanks inside the quotes stay; the size test
    // keeps a lone quote from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        // With no comma left the length is still huge and substr stops at the line's end. "a,,b"
        // gives three fields, the middle one empty.
        fields.push_back(Trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A whole number; rigmem writes frequencies with a fraction of zeros.
std::optional<int64_t> Integer(std::string_view text, bool zeroFraction) {
    if (zeroFraction) {
        const size_t point = text.find('.');
        if (point != std::string_view::npos) {
            // "145500000.000" becomes 145500000, while "7.5" is refused rather than rounded.
            if (text.find_first_not_of('0', point + 1) != std::string_view::npos) return {};
            text = text.substr(0, point);
        }
    }
    if (text.empty() || text.size() > 12) return {};
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

// Where each known column is; every other column is left alone.
struct Columns {
    std::map<std::string, size_t> at;
    // Counts unknown columns too, as a row must have a field for each.
    size_t count = 0;
    std::optional<size_t> Of(const std::string &name) const {
        const auto found = at.find(name);
        if (found == at.end()) return {};
        return found->second;
    }
};

std::string ReadHeader(std::string_view line, int number, Columns *columns) {
    const std::vector<std::string_view> names = Fields(line);
    columns->count = names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = Lower(names[i]);
        // emplace leaves an existing name in place and says so; unnamed columns may repeat.
        if (!columns->at.emplace(name, i).second && !name.empty())
            return Where(number) + "the column '" + name + "' twice";
    }
    // ReadRow dereferences Of for these three without a test, which this check makes valid.
    for (const char *needed : {"num", "freq", "mode"})
        if (!columns->Of(needed))
            return Where(number) + "the header has no '" + needed + "' column (expected " +
                   kMemoryCsvHeader + ")";
    return {};
}

std::string ReadRow(std::string_view line, int number, const Columns &columns, CsvChannel *row) {
    const std::vector<std::string_view> fields = Fields(line);
    // Equal counts keep every column index within the row's fields.
    if (fields.size() != columns.count)
        return Where(number) + std::to_string(fields.size()) + " fields, the header names " +
               std::to_string(columns.count);
    row->line = number;
    const auto channel = Integer(fields[*columns.Of("num")], false);
    if (!channel || *channel < 0 || *channel > 9999)
        return Where(number) + "the channel number is not 0..9999";
    row->channel = static_cast<int>(*channel);
    const auto frequency = Integer(fields[*columns.Of("freq")], true);
    // Zero passes here: ToMemoryWrite takes it as an empty channel.
    if (!frequency || *frequency < 0) return Where(number) + "the frequency is not a number of Hz";
    row->frequency = *frequency;
    row->mode = std::string(fields[*columns.Of("mode")]);
    if (row->mode.empty()) return Where(number) + "no mode";
    if (const auto filter = columns.Of("filter")) row->filter = std::string(fields[*filter]);
    // A blank offset leaves clarifier unset, so the channel's stored one is kept later.
    if (const auto rit = columns.Of("rit"); rit && !fields[*rit].empty()) {
        row->clarifier = Integer(fields[*rit], true);
        if (!row->clarifier) return Where(number) + "the rit offset is not a number of Hz";
    }
    return {};
}

bool Printable(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        // As a signed char a UTF-8 byte would be negative and count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || c == '\t';
    });
}

std::optional<int32_t> ChoiceNamed(const std::vector<std::string> &names, const std::string &name) {
    // Case is ignored and the first match wins; its index is the choice's number.
    for (size_t i = 0; i < names.size(); ++i)
        if (Lower(names[i]) == Lower(name)) return static_cast<int32_t>(i);
    return {};
}

} // namespace

std::string FormatMemoryCsv(const RadioState &state) {
    const std::vector<std::string> modes = ModeNames(state);
    const std::vector<std::string> filters = FilterNames(state);
    std::string text;
    // A comment, which reading the file back skips.
    if (state.valuesStale) text = std::string(kMemoryCsvStaleLine) + "\n";
    text += std::string(kMemoryCsvHeader) + "\n";
    for (size_t i = 0; i < state.memories.size(); ++i) {
        const Channel &channel = state.memories[i];
        // The order of the fields must match kMemoryCsvHeader. Channel 3 at 14074000 Hz in a mode
        // named USB, with no filters and offset -50, gives "3,14074000,USB,,-50".
        text += std::to_string(i) + "," + std::to_string(channel.frequency) + "," +
                NameOf(modes, channel.mode) + "," +
                (filters.empty() ? "" : NameOf(filters, channel.filter)) + "," +
                std::to_string(channel.clarifier) + "\n";
    }
    return text;
}

MemoryCsvParse ParseMemoryCsv(std::string_view text) {
    MemoryCsvParse parse;
    if (text.size() > kMaxCsvBytes) {
        parse.error = "the file is over " + std::to_string(kMaxCsvBytes) + " bytes";
        return parse;
    }
    Columns columns;
    bool header = false;
    std::map<int, int> lineOfChannel;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's end, where find gives npos.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Dropped before the Printable test, which would refuse the carriage return of a CRLF
        // file.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!Printable(line)) parse.error = Where(number) + "a control character";
        if (!parse.error.empty()) break;
        if (Trimmed(line).empty() || line.front() == '#') continue;
        if (!header) {
            parse.error = ReadHeader(line, number, &columns);
            header = true;
            continue;
        }
        if (parse.channels.size() == kMaxCsvRows) {
            parse.error = "more than " + std::to_string(kMaxCsvRows) + " channels";
            break;
        }
        CsvChannel row;
        parse.error = ReadRow(line, number, columns, &row);
        const auto [earlier, fresh] = lineOfChannel.emplace(row.channel, number);
        if (parse.error.empty() && !fresh)
            parse.error = Where(number) + "channel " + std::to_string(row.channel) +
                          " again (line " + std::to_string(earlier->second) + ")";
        if (!parse.error.empty()) break;
        parse.channels.push_back(std::move(row));
    }
    if (parse.error.empty() && !header)
        parse.error = std::string("no header: expected ") + kMemoryCsvHeader;
    // All or nothing: rows read before the error are not handed out.
    if (!parse.error.empty()) parse.channels.clear();
    return parse;
}

CsvWrite ToMemoryWrite(const CsvChannel &row, const RadioState &state) {
    CsvWrite write;
    const std::string where = Where(row.line);
    auto refused = [&](const std::string &why) {
        write.error = where + why;
        return write;
    };
    // The channel first: its values are what the line does not give.
    Command read = MemoryRead{row.channel};
    // at() below throws for a channel outside the list, so the number is judged before it is used.
    if (auto problem = ValueProblem(read, state)) return refused(problem->message);
    // The mode of an empty channel is not looked up, so an unknown name there is no error.
    if (row.frequency == 0) {
        write.empty = true;
        return write;
    }
    Channel values = state.memories.at(static_cast<size_t>(row.channel));
    // 5000000000 Hz becomes 2147483647 for ValueProblem to judge; a plain cast would give
    // 705032704.
    values.frequency = Clamped(row.frequency);
    const auto mode = ChoiceNamed(ModeNames(state), row.mode);
    if (!mode) return refused("no mode named '" + row.mode + "'");
    values.mode = *mode;
    const std::vector<std::string> filters = FilterNames(state);
    if (!filters.empty() && !row.filter.empty()) {
        const auto filter = ChoiceNamed(filters, row.filter);
        if (!filter) return refused("no filter named '" + row.filter + "'");
        values.filter = *filter;
    }
    // A radio without a clarifier ignores the column instead of refusing the row.
    if (state.bounds.hasClarifier && row.clarifier) values.clarifier = Clamped(*row.clarifier);
    Command command = MemoryWrite{row.channel, values};
    // Judged a second time, now with all the values in place.
    if (auto problem = ValueProblem(command, state)) return refused(problem->message);
    write.command = std::get<MemoryWrite>(command);
    return write;
}

} // namespace kovd::http
