// kovhost's command reference, shared by --help and the help command.
#ifndef KOVHOST_HELP_TEXT_H
#define KOVHOST_HELP_TEXT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovhost {

// Every command with its usage and meaning.
std::string CommandReference();

// The reference of one command, by its name; nullopt for an unknown one.
std::optional<std::string> CommandHelp(std::string_view verb);

// How commands reach kovhost and what the exit status means (for --help).
std::string UsageNotes();

// The command words, in the order of the reference.
std::vector<std::string> CommandWords();

} // namespace kovhost

#endif
