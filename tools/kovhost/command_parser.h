// kovhost's command language: splitting input into commands, and parsing one
// command into a checked Command through its row of the command table
// (command_table.h). Nothing here touches a driver; names of choices stay
// text until a session resolves them through the string tables.
#ifndef KOVHOST_COMMAND_PARSER_H
#define KOVHOST_COMMAND_PARSER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovhost {

enum class CommandVerb {
    Open,
    Close,
    Status,
    Record,
    Set,
    Get,
    MemWrite,
    MemRead,
    MemList,
    SMeter,
    LastError,
    Exports,
    Strings,
    Name,
    Sleep,
    Help,
    Quit
};

// The data items a host sets and queries through KOVSetData / KOVQueryData,
// and the VFO, which a host chooses through the record and KOVQueryStatus.
enum class DataItem { Frequency, Mode, Filter, ClarifierA, ClarifierB, Vfo };

// The fields of the memory-channel carrier that memwrite can override.
enum class CarrierField { Frequency, Mode, Filter, Clarifier, SwitchA, SwitchB };

// A value as typed: a number, or the name of a choice (mode, filter).
struct ItemValue {
    std::optional<int32_t> number;
    std::string name;
};

struct CarrierOverride {
    CarrierField field{};
    ItemValue value;
};

constexpr int kFirstChannel = 0;
constexpr int kLastChannel = 89;

struct Command {
    CommandVerb verb{};
    int port = 0;                           // open
    std::optional<int> vfo;                 // status: 0 = A, 1 = B
    bool allItems = false;                  // record all
    DataItem item{};                        // set, get
    ItemValue value;                        // set
    int channel = 0;                        // memwrite, memread, memlist (first)
    int lastChannel = 0;                    // memlist
    std::vector<CarrierOverride> overrides; // memwrite
    std::optional<int> everyMs;             // smeter
    int count = 1;                          // smeter; 0: until Ctrl-C
    int sleepMs = 0;                        // sleep
    std::string topic;                      // help
};

// Either a command, an error sentence, or neither (a blank line).
struct ParseResult {
    std::optional<Command> command;
    std::string error;
};

ParseResult ParseCommand(std::string_view text);

// Splits one input line into command texts at ';' and drops a '#' comment;
// both are literal inside quotes. Blank pieces are dropped.
std::vector<std::string> SplitCommands(std::string_view line, std::string *error);

// Words of one command; single or double quotes group words with spaces.
std::vector<std::string> SplitWords(std::string_view text, std::string *error);

// Turns the command words given after MODULE on the command line into
// command texts: when ';' appears among them (alone or inside an argument),
// the arguments are words with ';' between commands; otherwise each argument
// is one whole command ("open 1" status).
std::vector<std::string> CommandsFromArguments(const std::vector<std::string> &arguments);

// Strict decimal integer in [low, high].
std::optional<int64_t> ParseInteger(std::string_view text, int64_t low, int64_t high);

// A frequency or offset in hertz: "14195000", "14195000Hz", "14195k",
// "14.195MHz", "-1.25k". The result must be a whole number of hertz that
// fits a signed 32-bit value.
std::optional<int32_t> ParseHertz(std::string_view text);

const char *DataItemWord(DataItem item);

// Text in lower case: command words, items and names are typed in any case.
std::string Lower(std::string_view text);

} // namespace kovhost

#endif
