// The memory channels as a CSV file a user keeps and edits: written from
// the core's state, read back defensively (bounded, every field checked,
// each refusal naming its line). Columns as rigmem names them where they
// fit (num, freq, mode, rit); the FT-990 stores a filter choice, not a
// width, so the filter goes by its name. Modes and filters are the module's
// names, as the panel shows them.
#ifndef KOVD_HTTP_MEMORY_CSV_H
#define KOVD_HTTP_MEMORY_CSV_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kovd/radio_state.h"

namespace kovd::http {

constexpr const char *kMemoryCsvHeader = "num,freq,mode,filter,rit";
// The file's first line when the values are from before a lost line.
constexpr const char *kMemoryCsvStaleLine =
    "# stale: the line to the radio was lost; these are the values read before";
// A file beyond these is refused before it is read further.
constexpr size_t kMaxCsvBytes = 8 * 1024;
constexpr size_t kMaxCsvRows = 200;

// Every channel, one a line, under the header (and the stale line first
// when the values are stale).
std::string FormatMemoryCsv(const RadioState &state);

// One line of an uploaded file, its fields well formed.
struct CsvChannel {
    int line = 0; // in the file, from 1
    int channel = 0;
    int64_t frequency = 0;
    std::string mode;
    std::string filter; // "" when the file has no filter column
    std::optional<int64_t> clarifier;
};

struct MemoryCsvParse {
    std::vector<CsvChannel> channels;
    std::string error; // "" when read; else why, with the line
};

// The header names its columns in any order (num, freq and mode needed;
// filter and rit optional; "width" is not read: the radio takes a filter);
// blank lines and lines starting with '#' are skipped.
MemoryCsvParse ParseMemoryCsv(std::string_view text);

// The channel's values as the radio's choices, checked by the core's rules
// (command_rules.h) as the write will be: a MemoryWrite command, its
// frequency on the radio's steps, or why not (naming the line). A line at
// 0 Hz is an empty channel, as the download writes one: nothing to store.
struct CsvWrite {
    std::optional<MemoryWrite> command;
    std::string error;
    bool empty = false;
};
CsvWrite ToMemoryWrite(const CsvChannel &row, const RadioState &state);

} // namespace kovd::http

#endif
