// Completion at kovhost's prompt: what may stand where a word is being
// typed, from the command around it. Each command's row of the command
// table says what completes its arguments (items after 'set', the module's
// choice names after 'set mode', memory fields after 'memwrite CH', ...).
#ifndef KOVHOST_COMPLETION_H
#define KOVHOST_COMPLETION_H

#include <string>
#include <string_view>
#include <vector>

#include "tools/kovhost/command_table.h"

namespace kovhost {

struct Completion {
    std::string partial;                 // the word being typed, quote included
    std::vector<std::string> candidates; // whole words that begin like it
};

// `line` is the text before the cursor. Candidates match the partial word
// ignoring case; a name with spaces comes quoted ("CW 2.4k" in quotes).
Completion CompleteWord(std::string_view line, const ChoiceNames &choices);

} // namespace kovhost

#endif
