#include "tools/kovhost/help_text.h"

#include <fmt/format.h>

namespace kovhost {

namespace {

struct CommandDoc {
    const char *verb;
    const char *usage;
    const char *text; // lines of at most 52 characters
};

constexpr CommandDoc kCommands[] = {
    {"open", "open PORT",
     "Open COM<PORT> (0 to 255) with KOVOpen. The device\n"
     "is --device, else $KOV_COM<PORT>, else\n"
     "/dev/ttyS<PORT-1> (COM0 has none). The device is\n"
     "locked while open: a second host on it fails."},
    {"close", "close", "Close the port with KOVClose."},
    {"status", "status [a|b]",
     "KOVQueryStatus. With a or b, first write VFO A (0)\n"
     "or B (1) into the record's Vfo value (kov_ft99).\n"
     "Shows the VFO byte the driver returned and the\n"
     "offered named items. kov_ft99's first call after\n"
     "an open downloads the radio's status (about 11 s);\n"
     "kov_ft73 never reads the radio: its record holds\n"
     "what was last set. A download whose values lie\n"
     "outside the record's bounds is taken again after\n"
     "a reopen, and never shown."},
    {"record", "record [all]",
     "The host record decoded: each offered item (all:\n"
     "every item) with kind, count or bounds, value and\n"
     "the names of its choices."},
    {"set", "set ITEM VALUE",
     "KOVSetData. frequency HZ, mode N|NAME, filter\n"
     "N|NAME, clarifier-a HZ, clarifier-b HZ; vfo a|b\n"
     "(kov_ft99: the VFO the driver answers from, chosen\n"
     "through the record and KOVQueryStatus). HZ may\n"
     "carry k/kHz or M/MHz (14195k, 14.195MHz); NAME is a\n"
     "choice name from 'strings' (case and spaces do not\n"
     "matter). Values outside the record's bounds are\n"
     "refused unless --unchecked."},
    {"get", "get ITEM", "KOVQueryData for one of the items of 'set'."},
    {"memwrite", "memwrite CH [FIELD VALUE]...",
     "KOVSetMemory of channel CH (0 to 89), the host\n"
     "record as carrier, with overrides: frequency HZ,\n"
     "mode N|NAME, filter N|NAME, clarifier HZ,\n"
     "switch-a on|off, switch-b on|off. Quote names with\n"
     "spaces: mode \"CW 2.4k\"."},
    {"memread", "memread CH",
     "KOVQueryMemory of channel CH: frequency, clarifier,\n"
     "switches, mode and filter."},
    {"memlist", "memlist [FROM-TO]", "memread of channels FROM to TO (0-89) as a table."},
    {"smeter", "smeter [--every MS] [--count N]",
     "KOVQuerySMeter once, or N readings (10 with --every;\n"
     "0: until Ctrl-C) MS milliseconds apart. Each shows\n"
     "the reading (0 to 200), S-units (see\n"
     "--smeter-calibration) and a bar."},
    {"lasterror", "lasterror", "KOVGetLastError and what the code means."},
    {"exports", "exports",
     "The export table: ordinal, name, whether the table\n"
     "entry is bound and whether the exported name finds\n"
     "the same address."},
    {"strings", "strings", "The string tables: bundle, code page, id, text."},
    {"name", "name", "KOVGetDriverName."},
    {"sleep", "sleep MS", "Wait MS milliseconds."},
    {"help", "help [COMMAND]", "This reference, or the part of one command."},
    {"quit", "quit", "Stop here (also 'exit')."},
};

constexpr size_t kUsageWidth = 24;

std::string Entry(const CommandDoc &doc) {
    const std::string usage = fmt::format("  {}", doc.usage);
    // A usage too long for its column gets a line of its own.
    const bool ownLine = usage.size() > kUsageWidth;
    std::string text = ownLine ? fmt::format("{}\n", usage) : std::string();
    std::string_view lines = doc.text;
    bool first = true;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        text += fmt::format("{:<{}}{}\n", first && !ownLine ? usage : "", kUsageWidth + 2,
                            lines.substr(0, end));
        first = false;
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
    }
    return text;
}

} // namespace

std::string CommandReference() {
    std::string text = "Commands:\n";
    for (const CommandDoc &doc : kCommands)
        text += Entry(doc);
    return text;
}

std::optional<std::string> CommandHelp(std::string_view verb) {
    if (verb == "exit") verb = "quit";
    if (verb == "?") verb = "help";
    for (const CommandDoc &doc : kCommands)
        if (verb == doc.verb) return Entry(doc);
    return std::nullopt;
}

std::string UsageNotes() {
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

std::vector<std::string> CommandWords() {
    std::vector<std::string> words;
    for (const CommandDoc &doc : kCommands)
        words.emplace_back(doc.verb);
    return words;
}

} // namespace kovhost
