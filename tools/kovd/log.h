// Log lines from any thread: on standard error with a time stamp, without
// one when standard error is systemd's journal (which stamps each line
// itself), or into a file of the user's.
#ifndef KOVD_LOG_H
#define KOVD_LOG_H

#include <string>

namespace kovd {

// How much kovd tells, as Hamlib's daemon counts its -v:
//   0: what kovd does, and each kind of failed client command once per client
//   1 (-v): clients connecting and disconnecting, with their addresses
//   2 (-vv): every client command with its reply code and the time it took
//   3 (-vvv): every frame on the serial line, both ways, in hex and in words
constexpr int kLogConnections = 1;
constexpr int kLogCommands = 2;
constexpr int kLogFrames = 3;

struct LogOptions {
    int verbosity = 0;
    std::string file; // empty: standard error
};

// Sets the level and the destination; false (with the reason) when the file
// cannot be opened for appending.
bool StartLog(const LogOptions &options, std::string *error);
int LogVerbosity();

// "2026-12-16T18:40:02.123Z kovd: <text>", or "kovd: <text>" into the
// journal.
void Log(const std::string &text);

// The line as it is written, without its newline.
std::string LogLine(const std::string &text, bool stamped);
// True when JOURNAL_STREAM (systemd's "device:inode") names the file open
// on `fd`.
bool IsJournalStream(const char *journalStream, int fd);

// A client's bytes as a log may show them: printable ASCII kept, others as
// \xNN, at most `limit` bytes of the text shown.
std::string Printable(const std::string &text, size_t limit = 80);

} // namespace kovd

#endif
