/*
 * Formats single log lines and writes them to standard error or to an opened file. One mutex
 * guards the destination and the stamp setting, so StartLog can change both while other threads
 * call Log; the verbosity is atomic and is read without the lock. StartLog decides about the
 * stamp, and Log applies that decision to each later line.
 */
#include "tools/kovd/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace kovd {
namespace {

std::mutex g_logMutex;
std::FILE *g_logFile = nullptr; // null: standard error
bool g_stamped = true;
std::atomic<int> g_verbosity{0};

std::string Stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part of a second that strftime cannot print: 1700000000123 ms leaves
    // 123, written as ".123Z".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ", static_cast<int>(millis));
    return stamp;
}

} // namespace

bool StartLog(const LogOptions &options, std::string *error) {
    const std::lock_guard<std::mutex> lock(g_logMutex);
    g_verbosity = options.verbosity;
    if (!options.file.empty()) {
        // The new file is opened before the old one is closed, so a failed open leaves the
        // previous destination in use. The "e" keeps the descriptor out of programs kovd runs.
        std::FILE *file = std::fopen(options.file.c_str(), "ae");
        if (file == nullptr) {
            *error = options.file + ": " + std::strerror(errno);
            return false;
        }
        if (g_logFile != nullptr) std::fclose(g_logFile);
        g_logFile = file;
        g_stamped = true;
        return true;
    }
    g_stamped = !IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    return true;
}

int LogVerbosity() { return g_verbosity.load(); }

std::string LogLine(const std::string &text, bool withStamp) {
    return (withStamp ? Stamp() + " " : std::string()) + "kovd: " + text;
}

void Log(const std::string &text) {
    // Held over the write and the flush, so that lines from two threads do not mix.
    const std::lock_guard<std::mutex> lock(g_logMutex);
    std::FILE *out = g_logFile != nullptr ? g_logFile : stderr;
    std::fprintf(out, "%s\n", LogLine(text, g_stamped).c_str());
    std::fflush(out);
}

bool IsJournalStream(const char *journalStream, int fd) {
    if (journalStream == nullptr) return false;
    uintmax_t device = 0;
    uintmax_t inode = 0;
    char end = 0;
    // The trailing %c catches leftovers: "8:123" converts two fields and passes, "8:123x" converts
    // three and is refused.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &end) != 2)
        return false;
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    return status.st_dev == device && status.st_ino == inode;
}

std::string Printable(const std::string &text, size_t limit) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    // The limit counts bytes of the text, not characters shown: one escaped byte takes four
    // characters but counts once.
    if (text.size() > limit) shown += "...";
    return shown;
}

} // namespace kovd
