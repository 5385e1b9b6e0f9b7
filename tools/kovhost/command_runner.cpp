#include "tools/kovhost/command_runner.h"

#include "tools/kovhost/command_parser.h"

namespace kovhost {

void CommandRunner::Report(const std::string &where, const std::string &message) {
    ++failures_;
    err_ << "kovhost: " << (where.empty() ? "" : where + ": ") << message << "\n";
    err_.flush();
    if (!keepGoing_) stopped_ = true;
}

bool CommandRunner::RunLine(const std::string &where, const std::string &line) {
    if (stopped_) return false;
    std::string error;
    const std::vector<std::string> commands = SplitCommands(line, &error);
    if (!error.empty()) {
        Report(where, error);
        return !stopped_;
    }
    for (const std::string &text : commands) {
        const ParseResult parsed = ParseCommand(text);
        if (!parsed.error.empty()) {
            Report(where, parsed.error);
        } else if (parsed.command) {
            const std::string failure = session_.Run(*parsed.command);
            if (!failure.empty()) Report(where, failure);
            if (session_.QuitRequested()) stopped_ = true;
        }
        if (InterruptRequested()) {
            if (!stopOnInterrupt_) {
                ClearInterrupt();
            } else {
                err_ << "kovhost: interrupted\n";
                ++failures_;
                stopped_ = true;
            }
        }
        if (stopped_) break;
    }
    return !stopped_;
}

} // namespace kovhost
