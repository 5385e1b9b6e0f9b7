// Feeds lines of commands to a session: splits them, parses them, reports
// failures with where they came from, and decides when to stop.
#ifndef KOVHOST_COMMAND_RUNNER_H
#define KOVHOST_COMMAND_RUNNER_H

#include <ostream>
#include <string>

#include "tools/kovhost/host_session.h"

namespace kovhost {

class CommandRunner {
public:
    // keepGoing: go on after a failed command instead of stopping.
    // stopOnInterrupt: Ctrl-C ends the run (at the prompt it ends one command only).
    CommandRunner(HostSession &session, std::ostream &err, bool keepGoing,
                  bool stopOnInterrupt = true)
        : session_(session), err_(err), keepGoing_(keepGoing), stopOnInterrupt_(stopOnInterrupt) {}

    // Runs the commands of one line. `where` prefixes error messages
    // ("script.kov:3"); when empty, the failing command's own text does. Returns false once the
    // runner stops: after quit, an interrupt, or a failure without keepGoing.
    bool RunLine(const std::string &where, const std::string &line);

    // Reports a failure that belongs to no command ("kovhost: MESSAGE").
    void Fail(const std::string &message);

    bool Stopped() const { return stopped_; }
    int Failures() const { return failures_; }

private:
    void Report(const std::string &where, const std::string &message);

    HostSession &session_;
    std::ostream &err_;
    bool keepGoing_;
    bool stopOnInterrupt_;
    bool stopped_ = false;
    int failures_ = 0;
};

} // namespace kovhost

#endif
