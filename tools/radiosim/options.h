// radiosim's command line: the options as given, and what they make of the
// line between driver and radio.
#ifndef RADIOSIM_OPTIONS_H
#define RADIOSIM_OPTIONS_H

#include "tools/radiosim/line.h"
#include "tools/radiosim/radio.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace radiosim {

struct Options {
    std::string radio; // "ft990" or "ft736r"
    std::string link;
    unsigned exitAfterClose = 0;
    double timeoutSeconds = 0;
    unsigned hangupAfterFrames = 0;
    std::string seedFile;
    std::string stateOut;
    std::string traceFile;
    bool quiet = false;
    bool traceMicroseconds = false;
    int smeter = 100;
    int smeterStep = 0;
    bool smeterGiven = false;
    bool smeterStepGiven = false;
    double paceStepMs = 5;
    bool paced = false;
    bool pacedInput = false;
    double replyDelayMs = 0;
    unsigned dropFirst = 0;
    unsigned dropEvery = 0;
    double dropChance = 0;
    std::size_t cutReply = 0;
    bool cutGiven = false;
    bool silent = false;
    unsigned noise = 0;
    std::uint64_t randomSeed = 1;
    std::vector<std::string> lateReplies;  // "N:MS"
    std::vector<std::string> shortReplies; // "N:COUNT"
    std::vector<unsigned> lostReplies;
    std::vector<std::string> noiseBursts; // "N:COUNT"
};

// "N:VALUE" of the options aimed at one reply.
struct Aimed {
    unsigned reply = 0;
    double value = 0;
};

// Reads "N:VALUE"; with wholeValue, VALUE must be a whole number.
std::optional<Aimed> ParseAimed(const std::string &text, bool wholeValue);

Nanos Milliseconds(double value);

// The line options of a command line whose aimed faults have been checked.
LineOptions LineOptionsOf(const Options &options);

// Parses the command line into options. Returns the exit status when the
// program ends here (after --help, --version or a usage error).
std::optional<int> ParseOptions(int argc, char **argv, Options &options);

} // namespace radiosim

#endif
