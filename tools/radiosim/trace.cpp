/*
 * Builds the text of a trace line: a message is worded first, for a frame in or a reply out, and
 * TraceLine puts the time stamp and the radio's name before it.
 */
#include "tools/radiosim/trace.h"

#include <cstdio>

namespace radiosim {

std::string TraceLine(Nanos sinceStart, std::string_view radio, std::string_view text,
                      bool microseconds) {
    char stamp[40];
    const auto count = static_cast<long long>(sinceStart.count());
    // Integer division drops the finer part: 12345678 ns gives 12.345, or 12 in whole
    // milliseconds.
    if (microseconds)
        std::snprintf(stamp, sizeof stamp, "[%6lld.%03lld ms] ", count / 1'000'000,
                      count % 1'000'000 / 1'000);
    else
        std::snprintf(stamp, sizeof stamp, "[%6lld ms] ", count / 1'000'000);
    std::string line = stamp;
    line += radio;
    line += ' ';
    line += text;
    return line;
}

std::string ReceivedText(const Frame &frame, std::string_view description) {
    return "<- " + HexBytes(frame) + "  " + std::string(description);
}

std::string SentText(std::string_view summary) { return "-> " + std::string(summary); }

} // namespace radiosim
