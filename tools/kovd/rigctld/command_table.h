// What each rigctld command does: one row per command, carrying its
// handler and, where the command answers "?", the list it answers with.
#ifndef KOVD_RIGCTLD_COMMAND_TABLE_H
#define KOVD_RIGCTLD_COMMAND_TABLE_H

#include <string>

#include "tools/kovd/rigctld/exchange.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

// What a command needs before it can be answered.
enum class Needs {
    Nothing, // answered at once, whatever its words
    Bounds,  // what the record offers: known once the port is open
    Radio,   // the radio's values: known once the status is downloaded
};

struct CommandRow {
    CommandId id;
    Needs needs;
    void (*handle)(Exchange &);
    // The answer to "?" as the first word; null: "?" is refused.
    std::string (*list)(const Exchange &);
};

// The row of the command; null for a command without one.
const CommandRow *FindCommandRow(CommandId id);

} // namespace kovd::rigctld

#endif
