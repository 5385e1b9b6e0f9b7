/*
 * Lays out the command table as text in two columns, usage on the left and help on the right.
 * Entry formats one row; CommandReference joins the entries of the whole table, CommandHelp picks
 * one, and UsageNotes puts the full reference after its general notes.
 */
#include "tools/kovhost/help_text.h"

#include <fmt/format.h>

#include "tools/kovhost/command_table.h"

namespace kovhost {

namespace {

// Widest usage, indent included, that shares a line with its help. The help starts two columns
// further on, at 26, so lines of 52 characters end at column 78.
constexpr size_t kUsageWidth = 24;

// The indented usage of open is 11 characters and shares the first help line. That of smeter is
// 33, so it gets its own line and all its help lines start with blanks. A short usage is printed
// only together with a help line, so each row needs help text.
std::string Entry(const CommandRow &row) {
    const std::string usage = fmt::format("  {}", row.usage);
    // A usage too long for its column gets a line of its own.
    const bool ownLine = usage.size() > kUsageWidth;
    std::string text = ownLine ? fmt::format("{}\n", usage) : std::string();
    std::string_view lines = row.help;
    bool first = true;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        text += fmt::format("{:<{}}{}\n", first && !ownLine ? usage : "", kUsageWidth + 2,
                            lines.substr(0, end));
        first = false;
        // The last line has no newline after it; emptying the view then ends the loop.
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
    }
    return text;
}

} // namespace

std::string CommandReference() {
    std::string text = "Commands:\n";
    for (const CommandRow &row : CommandTable())
        text += Entry(row);
    return text;
}

std::optional<std::string> CommandHelp(std::string_view verb) {
    const CommandRow *row = FindCommand(verb);
    // The caller words the error, so an unknown command gives nullopt and no text.
    if (row == nullptr) return std::nullopt;
    return Entry(*row);
}

std::string UsageNotes() {
    // This is a format string, so a literal brace must be doubled. The reference goes in as an
    // argument, and braces in the table are printed as they are.
    return fmt::format(
        "Commands come from -c options (in order), then the arguments after MODULE,\n"
        "then --script FILE ('-': standard input). After MODULE each argument is one\n"
        "command, quoted when it has several words (\"open 1\" status record), unless\n"
        "';' appears among the arguments: then they are words with ';' between\n"
        "commands (open 1 \\; status). An argument that begins with '-' needs '--'\n"
        "before the commands. In a script or on standard input: one or more commands\n"
        "a line, ';' between them, '#' starts a comment. With no commands, kovhost\n"
        "reads standard input, with a prompt and line editing when it is a terminal:\n"
        "Tab completes commands, items and the module's choice names; the history\n"
        "is kept in $KOVHOST_HISTORY (set empty: none), else in\n"
        "${{XDG_STATE_HOME:-~/.local/state}}/kovhost/history.\n"
        "\n"
        "Ctrl-C ends the command that runs, once a driver call in progress has\n"
        "returned; a second Ctrl-C during such a call quits at once. Outside the\n"
        "prompt Ctrl-C also ends the session.\n"
        "\n"
        "kovhost stops at the first command that fails (unless --keep-going) and\n"
        "closes an open port at exit (unless --keep-open). Output that cannot be\n"
        "written (a full disk, a closed pipe) ends the session as a failure.\n"
        "Exit status: 0 every command succeeded, 1 a command failed or was\n"
        "interrupted, 2 bad usage or the module could not be loaded, 130 quit by a\n"
        "second Ctrl-C.\n"
        "\n"
        "{}",
        CommandReference());
}

} // namespace kovhost
