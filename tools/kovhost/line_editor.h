// kovhost's interactive prompt: line editing (libedit), completion that
// knows the command around the cursor, and a history kept across sessions.
#ifndef KOVHOST_LINE_EDITOR_H
#define KOVHOST_LINE_EDITOR_H

#include <string>

#include "tools/kovhost/command_runner.h"
#include "tools/kovhost/completion.h"

namespace kovhost {

struct PromptSettings {
    std::string prompt;
    std::string historyPath; // empty: no history file
    ChoiceNames choices;
};

// $KOVHOST_HISTORY when set (empty: none), else
// ${XDG_STATE_HOME:-$HOME/.local/state}/kovhost/history.
std::string DefaultHistoryPath();

// Reads and runs lines until the end of input or 'quit'. Ctrl-C drops the
// line being typed, or ends the running command, and the prompt starts again
// on a fresh line.
void RunPrompt(CommandRunner &runner, const PromptSettings &settings);

} // namespace kovhost

#endif
