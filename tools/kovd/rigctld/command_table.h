// What each rigctld command does: one row per command, carrying its
// handler and, where the command answers "?", the list it answers with.
#ifndef KOVD_RIGCTLD_COMMAND_TABLE_H
#define KOVD_RIGCTLD_COMMAND_TABLE_H

#include <string>

#include "tools/kovd/rigctld/exchange.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

struct CommandRow {
    CommandId id;
    // False: answered without the radio's values, whatever its words.
    bool needsRadio;
    void (*handle)(Exchange &);
    // The answer to "?" as the first word; null: "?" is refused.
    std::string (*list)(const Exchange &);
};

// The row of the command; null for a command without one.
const CommandRow *FindCommandRow(CommandId id);

} // namespace kovd::rigctld

#endif
