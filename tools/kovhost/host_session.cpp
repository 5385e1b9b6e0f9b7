// The session's frame: running one command, the output and its failure,
// the end of the session. Each family of commands has a file of its own:
// host_session_port.cpp (open, close, status, record), _items (set, get),
// _memory, _smeter and _module (what the module tells of itself).
#include "tools/kovhost/host_session.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tools/kovhost/help_text.h"

namespace kovhost {

// Both streams are held by reference and must outlive the session.
HostSession::HostSession(const DriverModule &module, std::ostream &out, std::ostream &err,
                         SessionOptions options)
    : module_(module), out_(out), err_(err), options_(options), session_(module) {}

void HostSession::Echo(const std::string &commandText) {
    if (options_.echo) out_ << "\nkovhost> " << commandText << "\n";
}

// Flushes after every command, failed or not, so that a write error shows up before the runner
// starts the next one.
std::string HostSession::Run(const Command &command) {
    const std::string error = Dispatch(command);
    FlushOutput();
    return error;
}

std::string HostSession::Dispatch(const Command &command) {
    switch (command.verb) {
    case CommandVerb::Open:
        return Open(command.port);
    case CommandVerb::Close:
        return Close();
    case CommandVerb::Status:
        return Status(command);
    case CommandVerb::Record:
        return ShowRecord(command.allItems);
    case CommandVerb::Set:
        return Set(command);
    case CommandVerb::Get:
        return Get(command.item);
    case CommandVerb::MemWrite:
        return MemWrite(command);
    case CommandVerb::MemRead:
        return MemRead(command.channel);
    case CommandVerb::MemList:
        return MemList(command.channel, command.lastChannel);
    case CommandVerb::SMeter:
        return SMeter(command);
    case CommandVerb::LastError:
        return LastError();
    case CommandVerb::Exports:
        return Exports();
    case CommandVerb::Strings:
        return Strings();
    case CommandVerb::Name:
        return Name();
    case CommandVerb::Sleep:
        // An interrupted sleep is no failure here; the runner checks for the interrupt once Run
        // returns.
        InterruptibleSleep(command.sleepMs);
        return {};
    case CommandVerb::Help:
        return Help(command.topic);
    case CommandVerb::Quit:
        // Only raises a flag. The runner reads it after Run and stops, and closing the port is
        // left to Finish.
        quit_ = true;
        return {};
    }
    // Reached only for a verb outside the enumerators.
    return {};
}

std::string HostSession::Help(const std::string &topic) {
    if (topic.empty()) {
        out_ << CommandReference();
    } else if (const auto help = CommandHelp(topic)) {
        out_ << *help;
    } else {
        return fmt::format("no command '{}' (type 'help' for the list)", topic);
    }
    return {};
}

void HostSession::FlushOutput() {
    // Cleared first so that an old errno is not taken for the cause of this failure. A stream can
    // fail without setting errno, and EIO then stands in, because outputErrno_ must be nonzero to
    // mark the failure. The first cause is kept, since the stream stays failed and later flushes
    // would overwrite it.
    errno = 0;
    out_.flush();
    if (!out_ && outputErrno_ == 0) outputErrno_ = errno != 0 ? errno : EIO;
}

std::string HostSession::TakeOutputError() {
    // The message is handed out once, so one broken output is not reported twice; later calls give
    // an empty string.
    if (outputErrno_ == 0 || outputErrorTaken_) return {};
    outputErrorTaken_ = true;
    return fmt::format("cannot write the output: {}", std::strerror(outputErrno_));
}

// Does nothing when no port is open. Otherwise it returns the result of Close, so a failure to
// close at the end can still be reported.
std::string HostSession::Finish() {
    if (!session_.IsOpen()) return {};
    if (options_.keepOpen) {
        Say(fmt::format("leaving COM{} open", port_));
        return {};
    }
    return Close();
}

void HostSession::Say(const std::string &text) {
    if (!options_.quiet) out_ << text << "\n";
    // Flushed even when quiet, and here as well as in Run, because Finish speaks outside any
    // command.
    FlushOutput();
}

// An empty string means that a port is open, so a command can return any other result as its own
// failure.
std::string HostSession::RequireOpen() const {
    if (!session_.IsOpen()) return "no port is open: use 'open PORT' first";
    return {};
}

std::vector<DecodedItem> HostSession::DecodedRecord() const {
    // Decoded anew at each call, so the items match the session's record at that moment.
    return DecodeRecord(*module_.Layout(), session_.Record());
}

} // namespace kovhost
