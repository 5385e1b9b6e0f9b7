// One rigctld client: its bounded line buffer, its commands answered in
// order (each command of a line in turn), each line's replies in one
// write, and what the log says of it.
#ifndef KOVD_RIGCTLD_CLIENT_SESSION_H
#define KOVD_RIGCTLD_CLIENT_SESSION_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/command_handler.h"
#include "tools/kovd/rigctld/command_log.h"

namespace kovd::rigctld {

// A line longer than this closes the connection.
constexpr size_t kMaxLineBytes = 4096;
// What a client may send ahead while its command waits for the radio; the
// session reads on meanwhile only to see the client go.
constexpr size_t kMaxPendingBytes = 4 * kMaxLineBytes;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(boost::asio::ip::tcp::socket socket, RadioService &service,
            std::shared_ptr<const HamlibModes> modes);

    void Start();
    // Idempotent.
    void Close();

    // How the server picks a session to make room: when it last made
    // progress (opened, or a command answered) as a count of such events
    // shared by the server's sessions, and whether it waits for the radio.
    void CountProgressIn(std::shared_ptr<uint64_t> progress);
    uint64_t Since() const { return since_; }
    bool Busy() const { return busy_; }
    bool Closed() const { return closed_; }

private:
    void Read();
    // Answers the line's next command, writes the line's replies once all
    // are in, or takes the next complete line, or reads more.
    void Process();
    void Write(std::string reply, bool close);

    boost::asio::ip::tcp::socket socket_;
    CommandHandler handler_;
    CommandLog log_;
    std::array<char, 1024> chunk_{};
    std::string pending_;
    std::deque<ParseResult> commands_; // the rest of the line being answered
    std::string lineReply_;            // its replies so far
    std::string reply_;
    bool closed_ = false;
    std::shared_ptr<uint64_t> progress_;
    uint64_t since_ = 0;
    bool busy_ = false;
    bool reading_ = false; // a read is under way
    bool writing_ = false; // a reply is being written
};

} // namespace kovd::rigctld

#endif
