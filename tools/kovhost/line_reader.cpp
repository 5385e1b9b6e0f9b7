/*
 * Reads command lines from an open stream, one for each call of Next(), byte by byte so that no
 * call reads past the newline it returns. A nullopt has several causes, so the caller has to look
 * at Error() afterwards to tell a failure from the end or from Ctrl-C. OpenInput supplies a stream
 * that closes itself; LineReader only borrows it.
 */
#include "tools/kovhost/line_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tools/kovhost/interrupt.h"

namespace kovhost {

std::optional<std::string> LineReader::Next() {
    // An error is final: later calls read nothing.
    if (!error_.empty()) return std::nullopt;
    std::string line;
    for (;;) {
        errno = 0;
        const int c = getc_unlocked(file_);
        if (c == '\n') break;
        if (c != EOF) {
            // Tested before appending, so exactly 65536 bytes still pass and the next byte fails.
            if (line.size() == kMaxLineBytes) {
                error_ = fmt::format("line {} is longer than {} bytes", lines_ + 1, kMaxLineBytes);
                return std::nullopt;
            }
            line += static_cast<char>(c);
            continue;
        }
        if (!std::ferror(file_)) {
            // The end; a last line without a newline is a line all the same.
            if (line.empty()) return std::nullopt;
            break;
        }
        const int reason = errno;
        // Without this the error flag would stay set and a later end of input would look like an
        // error.
        std::clearerr(file_);
        if (reason == EINTR) {
            if (InterruptRequested()) return std::nullopt;
            continue;
        }
        error_ = std::strerror(reason != 0 ? reason : EIO);
        return std::nullopt;
    }
    ++lines_;
    return line;
}

InputFile OpenInput(const std::string &path, std::string *error) {
    InputFile file(std::fopen(path.c_str(), "re"));
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // A directory opens, and fails only at its first read: say so now.
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        *error = std::strerror(EISDIR);
        return nullptr;
    }
    return file;
}

} // namespace kovhost
