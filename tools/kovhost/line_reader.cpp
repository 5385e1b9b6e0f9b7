#include "tools/kovhost/line_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "tools/kovhost/interrupt.h"

namespace kovhost {

LineReader::~LineReader() { std::free(buffer_); }

std::optional<std::string> LineReader::Next() {
    for (;;) {
        errno = 0;
        const ssize_t length = getline(&buffer_, &capacity_, file_);
        if (length >= 0) {
            std::string line(buffer_, static_cast<size_t>(length));
            if (!line.empty() && line.back() == '\n') line.pop_back();
            return line;
        }
        if (!std::ferror(file_)) return std::nullopt;
        const int reason = errno;
        std::clearerr(file_);
        if (reason == EINTR) {
            if (InterruptRequested()) return std::nullopt;
            continue;
        }
        error_ = std::strerror(reason != 0 ? reason : EIO);
        return std::nullopt;
    }
}

bool ReadLines(const std::string &path, std::vector<std::string> *lines, std::string *error) {
    std::FILE *file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    {
        LineReader reader(file);
        while (const auto line = reader.Next())
            lines->push_back(*line);
        *error = reader.Error();
    }
    std::fclose(file);
    return error->empty();
}

} // namespace kovhost
