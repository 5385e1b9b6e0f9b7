// Lines of commands from a script, a pipe or standard input, read one at a
// time as they are run, so that a script that is still being written (a
// FIFO, a pipe) is acted on line by line. A line past kMaxLineBytes, or a
// read error (a directory given as a script, an I/O error), is reported,
// never taken for the end of the input.
#ifndef KOVHOST_LINE_READER_H
#define KOVHOST_LINE_READER_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kovhost {

// Far beyond any command line a person or a program writes, and small enough
// that endless input without a newline (/dev/zero) costs nothing.
constexpr size_t kMaxLineBytes = 64 * 1024;

class LineReader {
public:
    explicit LineReader(std::FILE *file) : file_(file) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its newline; nullopt at the end, on an error,
    // for a line past kMaxLineBytes and when Ctrl-C interrupted the wait.
    std::optional<std::string> Next();
    // Empty at a clean end, else why reading stopped.
    const std::string &Error() const { return error_; }

private:
    std::FILE *file_;
    int lines_ = 0;
    std::string error_;
};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// The file at path, opened for reading lines; null with *error set when it
// cannot be opened or is a directory.
InputFile OpenInput(const std::string &path, std::string *error);

} // namespace kovhost

#endif
