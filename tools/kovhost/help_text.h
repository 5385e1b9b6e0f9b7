// kovhost's command reference, shared by --help and the help command, from
// the usage and help of each row of the command table.
#ifndef KOVHOST_HELP_TEXT_H
#define KOVHOST_HELP_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace kovhost {

// Every command with its usage and meaning.
std::string CommandReference();

// The reference of one command, by its word in any case or its other
// spelling; nullopt for an unknown one.
std::optional<std::string> CommandHelp(std::string_view verb);

// How commands reach kovhost and what the exit status means (for --help).
std::string UsageNotes();

} // namespace kovhost

#endif
