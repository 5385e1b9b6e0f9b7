#include "tools/kovhost/help_text.h"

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
     "is $KOV_COM<PORT>, else /dev/ttyS<PORT-1>."},
    {"close", "close", "Close the port with KOVClose."},
    {"status", "status [a|b]",
     "KOVQueryStatus. With a or b, first write VFO A (0)\n"
     "or B (1) into the record's Vfo value (kov_ft99).\n"
     "Shows the VFO byte the driver returned and the\n"
     "offered named items."},
    {"record", "record [all]",
     "The host record decoded: each offered item (all:\n"
     "every item) with kind, count or bounds, value and\n"
     "the names of its choices."},
    {"set", "set ITEM VALUE",
     "KOVSetData. frequency HZ, mode N|NAME, filter\n"
     "N|NAME, clarifier-a HZ, clarifier-b HZ. HZ may\n"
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
     "KOVQuerySMeter once, or N readings (10 with --every)\n"
     "MS milliseconds apart, each with a bar (0 to 200).\n"
     "Ctrl-C ends a poll."},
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
    std::string usage = std::string("  ") + doc.usage;
    std::string text;
    std::string indent(kUsageWidth + 2, ' ');
    std::string firstIndent;
    if (usage.size() + 2 > kUsageWidth + 2) {
        text = usage + "\n";
        firstIndent = indent;
    } else {
        usage.resize(kUsageWidth + 2, ' ');
        firstIndent = usage;
    }
    std::string_view lines = doc.text;
    bool first = true;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        text += (first ? firstIndent : indent) + std::string(line) + "\n";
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
    return "Commands come from -c options (in order), then the arguments after MODULE,\n"
           "then --script FILE. After MODULE each argument is one command, quoted when\n"
           "it has several words (\"open 1\" status record), unless ';' appears among\n"
           "the arguments: then they are words with ';' between commands\n"
           "(open 1 \\; status). An argument that begins with '-' needs '--' before the\n"
           "commands. In a script or on standard input: one or more commands a line,\n"
           "';' between them, '#' starts a comment. With no commands, kovhost reads\n"
           "standard input, with a prompt and line editing when it is a terminal.\n"
           "\n"
           "kovhost stops at the first command that fails (unless --keep-going) and\n"
           "closes an open port at exit (unless --keep-open).\n"
           "Exit status: 0 every command succeeded, 1 a command failed, 2 bad usage or\n"
           "the module could not be loaded.\n"
           "\n" +
           CommandReference();
}

std::vector<std::string> CommandWords() {
    std::vector<std::string> words;
    for (const CommandDoc &doc : kCommands)
        words.emplace_back(doc.verb);
    return words;
}

} // namespace kovhost
