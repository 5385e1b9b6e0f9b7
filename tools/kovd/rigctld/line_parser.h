// One line of the rigctld protocol to its commands, each with its words or
// the error its reply reports, in the order they run. Pure: no I/O, no
// state, any bytes in.
#ifndef KOVD_RIGCTLD_LINE_PARSER_H
#define KOVD_RIGCTLD_LINE_PARSER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/kovd/rigctld/command_table.h"

namespace kovd::rigctld {

// A row's names and words, and the form of its reply: what the parser and
// the reply's text read of it (command_table.h).
struct CommandInfo {
    CommandId id;
    unsigned char shortName; // 0: long form only
    const char *longName;    // without the backslash
    int minWords;
    int maxWords; // kMaxWords: the rest of the line
    ReplyForm reply;
};

// A line with more commands has the rest refused.
constexpr size_t kMaxCommandsPerLine = 64;

// Every command of Hamlib 4.6's rigctld, and ours (\refresh).
const std::vector<CommandInfo> &CommandTable();

// A set (or an action): its default-form reply always ends with "RPRT n".
inline bool IsSetCommand(const CommandInfo &info) { return info.reply == ReplyForm::Status; }

struct ParsedCommand {
    // 0 for the default reply form, else the extended form's separator
    // ('+' separates with newlines).
    char separator = 0;
    const CommandInfo *info = nullptr;
    std::vector<std::string> words;
    std::string text; // the command's part of the line, for the log
};

struct ParseError {
    char separator = 0;
    const CommandInfo *info = nullptr; // null when the command is unknown
    int code = 0;                      // the RPRT code, negative
    std::string message;
    std::string text; // the rest of the line from the command on
};

using ParseResult = std::variant<ParsedCommand, ParseError>;

// The commands of a line, as Hamlib's rigctld reads them: a command takes
// the words it needs from what follows it (up to its most, a "?" ending
// them), and the next command starts right after, with or without spaces
// ("fmv", "f m v", "F 14074000 f"); a mark before a command asks for its
// own reply's form ("f;m"). An error whose end cannot be told (an unknown
// command, a missing word) is the line's last: what follows is not run.
// Empty for a blank line. The line without its end ('\n', and a '\r'
// before it, already removed or not).
std::vector<ParseResult> ParseLine(std::string_view line);

// Words of a command, checked. Each returns nullopt for a malformed word.
// A frequency: decimal, optionally with a fraction ("14074000.000000");
// rounded to whole hertz.
std::optional<int64_t> ParseFrequency(std::string_view word);
// A whole number within +-2^31.
std::optional<int64_t> ParseInteger(std::string_view word);

// Hamlib's error codes.
constexpr int kOk = 0;
constexpr int kInvalidParameter = -1;
constexpr int kNotImplemented = -4;
constexpr int kIoError = -6;
constexpr int kInternalError = -7;
constexpr int kProtocolError = -8;
constexpr int kRejected = -9;
constexpr int kNotAvailable = -11;
constexpr int kInvalidVfo = -16;
constexpr int kOutOfDomain = -17;
constexpr int kDeprecated = -18;
// Hamlib's meaning of a code ("feature not available"); "" for one it has not.
const char *RprtMeaning(int code);

} // namespace kovd::rigctld

#endif
