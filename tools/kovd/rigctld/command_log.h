// What the log says about one rigctld client, by the verbosity: its coming
// and going (-v), each of its commands with the reply code and the time it
// took (-vv), and otherwise each kind of command that failed for it, once.
#ifndef KOVD_RIGCTLD_COMMAND_LOG_H
#define KOVD_RIGCTLD_COMMAND_LOG_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "tools/kovd/rigctld/exchange.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

// Kinds of failure logged for one client at the default level; a client
// that fails in more ways is told of once, then no more.
constexpr size_t kMaxFailureKindsLogged = 32;

class CommandLog {
public:
    using Sink = std::function<void(const std::string &)>;
    // peer: the client's address and port.
    CommandLog(std::string peer, int verbosity, Sink sink);

    void Connected();
    void Disconnected();
    // A command (its part of the line) and how it was answered.
    void Answered(const std::string &line, const ParseResult &parsed, const Answer &answer,
                  std::chrono::steady_clock::duration took);

private:
    void Write(const std::string &text) const;

    std::string peer_;
    int verbosity_;
    Sink sink_;
    uint64_t commands_ = 0;
    std::set<std::pair<std::string, int>> failuresLogged_;
    bool failuresCapped_ = false;
};

} // namespace kovd::rigctld

#endif
