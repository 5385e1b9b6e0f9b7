// kovhost's commands, one row each: the word typed, how the command is used,
// what it does, how its arguments are read and what completes them. The
// parser, the help and the completion at the prompt all read this table, so
// a command is added or changed in one place.
#ifndef KOVHOST_COMMAND_TABLE_H
#define KOVHOST_COMMAND_TABLE_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kovhost/command_parser.h"

namespace kovhost {

using Words = std::vector<std::string>;

// The choice names a module carries in its string tables.
struct ChoiceNames {
    std::vector<std::string> modes;
    std::vector<std::string> filters;
    std::vector<std::string> vfos;
};

struct CommandRow {
    std::string_view word;
    std::string_view alias; // another spelling ("exit" for quit), or empty
    CommandVerb verb;
    std::string_view usage; // as the reference shows it
    std::string_view help;  // lines of at most 52 characters
    // Reads the command's words (words[0] is the command word itself).
    ParseResult (*parse)(const CommandRow &row, const Words &words);
    // What may stand at argument `position` (1 is the first after the
    // command word); `previous` is the word before it, unquoted, in lower
    // case. Null when no argument completes.
    Words (*complete)(size_t position, std::string_view previous, const ChoiceNames &choices);
};

// Every command, in the order of the reference.
std::span<const CommandRow> CommandTable();

// The row of a command word in any case and either spelling; null for none.
const CommandRow *FindCommand(std::string_view word);

// The command words, in the order of the reference.
Words CommandWords();

} // namespace kovhost

#endif
