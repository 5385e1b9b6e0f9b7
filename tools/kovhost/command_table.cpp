/*
 * Holds the command table and the functions that complete arguments. The parser finds a row by its
 * word and calls its parse function; completion finds the same row and calls its complete function
 * with the argument position and the word before it. The help text is built from the usage and
 * help of the rows. The completers only suggest words, and whether an argument is accepted is
 * settled by the row's parse function.
 */
#include "tools/kovhost/command_table.h"

#include "tools/kovhost/command_arguments.h"

namespace kovhost {

namespace {

// What follows an item of set, or a field of memwrite, that names a choice.
Words ChoicesAfter(std::string_view previous, const ChoiceNames &choices) {
    // Compares in lower case without converting, as the caller passes previous already lowered and
    // unquoted. Items that take a number, such as frequency, fall through and offer nothing.
    if (previous == "mode") return choices.modes;
    if (previous == "filter") return choices.filters;
    return {};
}

Words CompleteStatus(size_t position, std::string_view, const ChoiceNames &) {
    if (position == 1) return {"a", "b"};
    return {};
}

Words CompleteRecord(size_t position, std::string_view, const ChoiceNames &) {
    if (position == 1) return {"all"};
    return {};
}

Words CompleteSet(size_t position, std::string_view previous, const ChoiceNames &choices) {
    if (position == 1) return ItemWords();
    // Set takes one item and one value, so nothing completes from the third argument on.
    if (position != 2) return {};
    if (previous == "vfo") {
        // The fixed letters come first and work without a module; the names the module itself
        // carries follow.
        Words words{"a", "b"};
        words.insert(words.end(), choices.vfos.begin(), choices.vfos.end());
        return words;
    }
    return ChoicesAfter(previous, choices);
}

Words CompleteGet(size_t position, std::string_view, const ChoiceNames &) {
    if (position == 1) return ItemWords();
    return {};
}

// memwrite CH FIELD VALUE FIELD VALUE ...
Words CompleteMemWrite(size_t position, std::string_view previous, const ChoiceNames &choices) {
    // Position 1 is the channel number, which has no list to offer. After it, fields stand at even
    // positions and values at odd ones: in memwrite 5 mode CW switch-a on, mode is at 2, CW at 3,
    // switch-a at 4 and on at 5.
    if (position < 2) return {};
    if (position % 2 == 0) return FieldWords();
    if (previous == "switch-a" || previous == "switch-b") return {"on", "off"};
    return ChoicesAfter(previous, choices);
}

Words CompleteSMeter(size_t position, std::string_view, const ChoiceNames &) {
    // Options stand at odd positions and their numbers at even ones: in smeter --every 500 --count
    // 3 the options are at 1 and 3. A number has nothing to complete.
    if (position % 2 == 1) return {"--every", "--count"};
    return {};
}

Words CompleteHelp(size_t position, std::string_view, const ChoiceNames &) {
    // Help takes the name of another command, so its choices come from the table itself.
    if (position == 1) return CommandWords();
    return {};
}

// Row order is the order of the reference and of the completed command words. Words and aliases
// must be in lower case, because FindCommand lowers only what was typed. Help text has a newline
// between lines and none at the end. A row with a new verb also needs a case in
// HostSession::Dispatch, or the command parses and then does nothing.
constexpr CommandRow kCommands[] = {
    {"open", "", CommandVerb::Open, "open PORT",
     "Open COM<PORT> (0 to 255) with KOVOpen. The device\n"
     "is --device, else $KOV_COM<PORT>, else\n"
     "/dev/ttyS<PORT-1> (COM0 has none). The device is\n"
     "locked while open: a second host on it fails.",
     ParseOpen, nullptr},
    {"close", "", CommandVerb::Close, "close", "Close the port with KOVClose.", ParseNoArguments,
     nullptr},
    {"status", "", CommandVerb::Status, "status [a|b]",
     "KOVQueryStatus. With a or b, first write VFO A (0)\n"
     "or B (1) into the record's Vfo value (kov_ft99).\n"
     "Shows the VFO byte the driver returned and the\n"
     "offered named items. kov_ft99's first call after\n"
     "an open downloads the radio's status (about 11 s);\n"
     "kov_ft73 never reads the radio: its record holds\n"
     "what was last set. A download whose values lie\n"
     "outside the record's bounds is taken again after\n"
     "a reopen, and never shown.",
     ParseStatus, CompleteStatus},
    {"record", "", CommandVerb::Record, "record [all]",
     "The host record decoded: each offered item (all:\n"
     "every item) with kind, count or bounds, value and\n"
     "the names of its choices.",
     ParseRecord, CompleteRecord},
    {"set", "", CommandVerb::Set, "set ITEM VALUE",
     "KOVSetData. frequency HZ, mode N|NAME, filter\n"
     "N|NAME, clarifier-a HZ, clarifier-b HZ; vfo a|b\n"
     "(kov_ft99: the VFO the driver answers from, chosen\n"
     "through the record and KOVQueryStatus). HZ may\n"
     "carry k/kHz or M/MHz (14195k, 14.195MHz); NAME is a\n"
     "choice name from 'strings' (case and spaces do not\n"
     "matter). Values outside the record's bounds are\n"
     "refused unless --unchecked.",
     ParseSet, CompleteSet},
    {"get", "", CommandVerb::Get, "get ITEM", "KOVQueryData for one of the items of 'set'.",
     ParseGet, CompleteGet},
    {"memwrite", "", CommandVerb::MemWrite, "memwrite CH [FIELD VALUE]...",
     "KOVSetMemory of channel CH (0 to 89), the host\n"
     "record as carrier, with overrides: frequency HZ,\n"
     "mode N|NAME, filter N|NAME, clarifier HZ,\n"
     "switch-a on|off, switch-b on|off. Quote names with\n"
     "spaces: mode \"CW 2.4k\".",
     ParseMemWrite, CompleteMemWrite},
    {"memread", "", CommandVerb::MemRead, "memread CH",
     "KOVQueryMemory of channel CH: frequency, clarifier,\n"
     "switches, mode and filter.",
     ParseMemRead, nullptr},
    {"memlist", "", CommandVerb::MemList, "memlist [FROM-TO]",
     "memread of channels FROM to TO (0-89) as a table.", ParseMemList, nullptr},
    {"smeter", "", CommandVerb::SMeter, "smeter [--every MS] [--count N]",
     "KOVQuerySMeter once, or N readings (10 with --every;\n"
     "0: until Ctrl-C) MS milliseconds apart. Each shows\n"
     "the reading (0 to 200), S-units (see\n"
     "--smeter-calibration) and a bar.",
     ParseSMeter, CompleteSMeter},
    {"lasterror", "", CommandVerb::LastError, "lasterror",
     "KOVGetLastError and what the code means.", ParseNoArguments, nullptr},
    {"exports", "", CommandVerb::Exports, "exports",
     "The export table: ordinal, name, whether the table\n"
     "entry is bound and whether the exported name finds\n"
     "the same address.",
     ParseNoArguments, nullptr},
    {"strings", "", CommandVerb::Strings, "strings",
     "The string tables: bundle, code page, id, text.", ParseNoArguments, nullptr},
    {"name", "", CommandVerb::Name, "name", "KOVGetDriverName.", ParseNoArguments, nullptr},
    {"sleep", "", CommandVerb::Sleep, "sleep MS", "Wait MS milliseconds.", ParseSleep, nullptr},
    {"help", "?", CommandVerb::Help, "help [COMMAND]",
     "This reference, or the part of one command.", ParseHelp, CompleteHelp},
    {"quit", "exit", CommandVerb::Quit, "quit", "Stop here (also 'exit').", ParseNoArguments,
     nullptr},
};

} // namespace

// The table has static storage, so the span, and the row pointers from FindCommand, stay valid for
// the whole run.
std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow *FindCommand(std::string_view word) {
    const std::string lower = Lower(word);
    // The test for an empty alias matters because a typed pair of quotes gives an empty command
    // word. Without it that word would equal the alias of the first row that has none, and would
    // run that command.
    for (const CommandRow &row : kCommands)
        if (lower == row.word || (!row.alias.empty() && lower == row.alias)) return &row;
    return nullptr;
}

// Aliases are left out, so completion and the word list show one spelling for each command, while
// FindCommand still accepts both.
Words CommandWords() {
    Words words;
    for (const CommandRow &row : kCommands)
        words.emplace_back(row.word);
    return words;
}

} // namespace kovhost
