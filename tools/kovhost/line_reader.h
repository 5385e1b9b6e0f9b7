// Lines of commands from a file or standard input. A read error (a
// directory given as a script, an I/O error) is reported, never taken for
// the end of the input.
#ifndef KOVHOST_LINE_READER_H
#define KOVHOST_LINE_READER_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kovhost {

class LineReader {
public:
    explicit LineReader(std::FILE *file) : file_(file) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    ~LineReader();

    // The next line without its newline; nullopt at the end, on an error
    // and when Ctrl-C interrupted the wait.
    std::optional<std::string> Next();
    // Empty at a clean end, else why reading failed.
    const std::string &Error() const { return error_; }

private:
    std::FILE *file_;
    char *buffer_ = nullptr;
    size_t capacity_ = 0;
    std::string error_;
};

// Every line of the file at path; false with *error set when it cannot be read.
bool ReadLines(const std::string &path, std::vector<std::string> *lines, std::string *error);

} // namespace kovhost

#endif
