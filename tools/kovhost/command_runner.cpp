/*
 * Drives a session from lines of text: each line is split, and its commands are parsed, echoed and
 * run in order. Failures are counted and written to the error stream, and stopped_ then decides
 * whether later commands and later lines still run. Once it is set, nothing here clears it, so
 * further calls to RunLine return at once.
 */
#include "tools/kovhost/command_runner.h"

#include <fmt/format.h>

#include "tools/kovhost/command_parser.h"

namespace kovhost {

namespace {

std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void CommandRunner::Report(const std::string &where, const std::string &message) {
    ++failures_;
    err_ << fmt::format("kovhost: {}: {}\n", where, message);
    err_.flush();
    if (!keepGoing_) stopped_ = true;
}

// Stops even with keepGoing, unlike Report.
void CommandRunner::Fail(const std::string &message) {
    ++failures_;
    err_ << fmt::format("kovhost: {}\n", message);
    err_.flush();
    stopped_ = true;
}

bool CommandRunner::RunLine(const std::string &where, const std::string &line) {
    if (stopped_) return false;
    std::string error;
    const std::vector<std::string> commands = SplitCommands(line, &error);
    if (!error.empty()) {
        Report(where.empty() ? Trimmed(line) : where, error);
        return !stopped_;
    }
    for (const std::string &text : commands) {
        const std::string context = where.empty() ? Trimmed(text) : where;
        const ParseResult parsed = ParseCommand(text);
        if (!parsed.error.empty()) {
            Report(context, parsed.error);
        } else if (parsed.command) {
            // Echoed only after parsing succeeds, and before Run so that the command stands above
            // its output.
            session_.Echo(Trimmed(text));
            const std::string failure = session_.Run(*parsed.command);
            if (!failure.empty()) Report(context, failure);
            if (session_.QuitRequested()) stopped_ = true;
        }
        // Nobody reads what follows: no more commands drive the radio.
        if (session_.OutputFailed()) Fail(session_.TakeOutputError());
        // Checked after the command has returned, so an interrupt adds a failure of its own even
        // when the command succeeded.
        if (InterruptRequested()) {
            // At the prompt Ctrl-C drops the rest of the line; the prompt
            // clears the request.
            if (!stopOnInterrupt_) break;
            err_ << "kovhost: interrupted\n";
            ++failures_;
            stopped_ = true;
        }
        if (stopped_) break;
    }
    return !stopped_;
}

} // namespace kovhost
