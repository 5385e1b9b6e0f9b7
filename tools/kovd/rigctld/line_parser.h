// One line of the rigctld protocol to a command and its words, or to the
// error its reply reports. Pure: no I/O, no state, any bytes in.
#ifndef KOVD_RIGCTLD_LINE_PARSER_H
#define KOVD_RIGCTLD_LINE_PARSER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kovd::rigctld {

enum class CommandId {
    GetFreq,
    SetFreq,
    GetMode,
    SetMode,
    GetVfo,
    SetVfo,
    GetSplitVfo,
    SetSplitVfo,
    GetPtt,
    SetPtt,
    GetLevel,
    SetLevel,
    GetFunc,
    SetFunc,
    GetRit,
    SetRit,
    GetXit,
    SetXit,
    GetMem,
    SetMem,
    GetChannel,
    SetChannel,
    VfoOp,
    Quit,
    ChkVfo,
    DumpState,
    DumpCaps,
    GetPowerstat,
    SetPowerstat,
    GetLockMode,
    SetLockMode,
    GetVfoInfo,
    SetVfoOpt,
    GetInfo,
    Refresh,
};

struct CommandInfo {
    CommandId id;
    char shortName;       // 0: long form only
    const char *longName; // without the backslash
    int minWords;
    int maxWords;
};

// Every command the daemon knows, for help texts and tests.
const std::vector<CommandInfo> &CommandTable();

struct ParsedLine {
    // 0 for the default reply form, else the extended form's separator
    // ('+' separates with newlines).
    char separator = 0;
    const CommandInfo *info = nullptr;
    std::vector<std::string> words;
};

struct ParseError {
    char separator = 0;
    const CommandInfo *info = nullptr; // null when the command is unknown
    int code = 0;                      // the RPRT code, negative
    std::string message;
};

// A blank line: nothing to answer.
struct BlankLine {};

using ParseResult = std::variant<ParsedLine, ParseError, BlankLine>;

// The line without its end ('\n', and a '\r' before it, already removed
// or not).
ParseResult ParseLine(std::string_view line);

// Words of a command, checked. Each returns nullopt for a malformed word.
// A frequency: decimal, optionally with a fraction ("14074000.000000");
// rounded to whole hertz.
std::optional<int64_t> ParseFrequency(std::string_view word);
// A whole number within +-2^31.
std::optional<int64_t> ParseInteger(std::string_view word);

// Hamlib's error codes.
enum RprtCode : int {
    kOk = 0,
    kInvalidParameter = -1,
    kNotImplemented = -4,
    kIoError = -6,
    kInternalError = -7,
    kRejected = -9,
    kNotAvailable = -11,
    kInvalidVfo = -16,
    kOutOfDomain = -17,
};

} // namespace kovd::rigctld

#endif
