/*
 * Turns what happens to one client into lines of text, each prefixed with the peer and handed to
 * the sink. The session reports the connection, then each answered command, then the end; the
 * command count and the set of failures already told carry over between those calls. Below
 * kLogCommands a success leaves no line.
 */
#include "tools/kovd/rigctld/command_log.h"

#include <cstdio>

#include "tools/kovd/log.h"

namespace kovd::rigctld {
namespace {

// The command's name, or the unknown word the client sent.
std::string KindOf(const std::string &text, const ParseResult &parsed) {
    // For an unknown command the word itself is part of the kind, so two different unknown words
    // count as two kinds.
    if (const auto *ok = std::get_if<ParsedCommand>(&parsed)) return ok->info->longName;
    const auto &error = std::get<ParseError>(parsed);
    if (error.info != nullptr) return error.info->longName;
    return "unknown command \"" + Printable(text, 24) + "\"";
}

std::string Outcome(const Answer &answer) {
    std::string text = "RPRT " + std::to_string(answer.code);
    if (answer.code != kOk) text += std::string(", ") + RprtMeaning(answer.code);
    if (!answer.why.empty()) text += ": " + answer.why;
    return text;
}

std::string Milliseconds(std::chrono::steady_clock::duration took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms",
                  std::chrono::duration<double, std::milli>(took).count());
    return text;
}

} // namespace

CommandLog::CommandLog(std::string peer, int verbosity, Sink sink)
    : peer_(std::move(peer)), verbosity_(verbosity), sink_(std::move(sink)) {}

void CommandLog::Write(const std::string &text) const { sink_("rigctld " + peer_ + ": " + text); }

void CommandLog::Connected() {
    if (verbosity_ >= kLogConnections) Write("connected");
}

void CommandLog::Disconnected() {
    if (verbosity_ >= kLogConnections)
        Write("disconnected after " + std::to_string(commands_) + " commands");
}

// The client's line in quotes, appended in turn: GCC 12 misreads a literal
// + std::string here as an overlapping copy.
static std::string Quoted(const std::string &line) {
    return std::string("\"").append(Printable(line)).append("\"");
}

void CommandLog::Answered(const std::string &line, const ParseResult &parsed, const Answer &answer,
                          std::chrono::steady_clock::duration took) {
    // Counted before any filtering, so the total at disconnect includes commands that left no
    // line.
    ++commands_;
    if (verbosity_ >= kLogCommands) {
        Write(Quoted(line) + " -> " + Outcome(answer) + " (" + Milliseconds(took) + ")");
        return;
    }
    if (answer.code == kOk || failuresCapped_) return;
    const std::string kind = KindOf(line, parsed);
    // The key is kind and code together: the same command failing with a second code is logged
    // again, a repeat of both is not.
    if (!failuresLogged_.insert({kind, answer.code}).second) return;
    // The insertion comes first, so with a limit of 32 the 33rd new kind trips this: it gets the
    // notice in place of its own line, and the flag ends the set's growth there.
    if (failuresLogged_.size() > kMaxFailureKindsLogged) {
        failuresCapped_ = true;
        Write("more kinds of failed commands than are logged; no more of them are");
        return;
    }
    Write(Quoted(line) + " -> " + Outcome(answer) + " [" + kind + ": logged once a client]");
}

} // namespace kovd::rigctld
