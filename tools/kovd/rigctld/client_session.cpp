#include "tools/kovd/rigctld/client_session.h"

#include <utility>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "tools/kovd/log.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string PeerName(const tcp::socket &socket) {
    boost::system::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return "(unknown client)";
    const std::string address = peer.address().to_string();
    return (peer.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(peer.port());
}

} // namespace

Session::Session(tcp::socket socket, RadioService &service,
                 std::shared_ptr<const HamlibModes> modes)
    : socket_(std::move(socket)), handler_(service, std::move(modes), PeerName(socket_)),
      log_(PeerName(socket_), LogVerbosity(), [](const std::string &text) { Log(text); }) {}

void Session::CountProgressIn(std::shared_ptr<uint64_t> progress) {
    progress_ = std::move(progress);
    // With the shared count at 7, both it and since_ become 8; the lowest since_ marks the session
    // longest without progress.
    since_ = ++*progress_;
}

void Session::Start() {
    log_.Connected();
    Read();
}

void Session::Close() {
    if (closed_) return;
    closed_ = true;
    log_.Disconnected();
    handler_.Gone();
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

// Between commands the next line is read with read_until, into a buffer
// bounded to the longest line (a longer one closes the connection). A read
// stays under way while a command waits for the radio, so that a client
// that goes is seen at once and what it asked is dropped; what it sends
// meanwhile waits its turn, up to kMaxPendingBytes.
void Session::Read() {
    if (reading_ || closed_) return;
    const bool waiting = busy_ || writing_;
    if (waiting && pending_.size() > kMaxPendingBytes) return;
    reading_ = true;
    auto then = [self = shared_from_this()](boost::system::error_code error, size_t) {
        self->reading_ = false;
        if (error) return self->Close(); // gone, or a line past its bound
        if (self->busy_ || self->writing_) return self->Read();
        self->Process();
    };
    if (!waiting) {
        asio::async_read_until(socket_, asio::dynamic_buffer(pending_, kMaxLineBytes + 1), '\n',
                               std::move(then));
        return;
    }
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this(), then](boost::system::error_code error, size_t count) mutable {
            self->pending_.append(self->chunk_.data(), count);
            then(error, count);
        });
}

void Session::Process() {
    while (commands_.empty()) {
        if (!lineReply_.empty()) return Write(std::exchange(lineReply_, {}), false);
        const size_t end = pending_.find('\n');
        if (end == std::string::npos) return Read();
        if (end > kMaxLineBytes) return Close();
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        for (ParseResult &command : ParseLine(line))
            commands_.push_back(std::move(command));
    }
    ParseResult command = std::move(commands_.front());
    commands_.pop_front();
    const auto started = std::chrono::steady_clock::now();
    busy_ = true;
    // Answered at once or later: the next command waits for this one.
    handler_.Handle(command, [self = shared_from_this(), command, started](Answer answer) {
        self->busy_ = false;
        // Closed meanwhile (the client went, or the server made room):
        // nothing more of the line runs, no key after the client's going
        // released the transmitter.
        if (self->closed_) return;
        if (self->progress_) self->since_ = ++*self->progress_;
        const std::string &text =
            std::visit([](const auto &c) -> const std::string & { return c.text; }, command);
        self->log_.Answered(text, command, answer, std::chrono::steady_clock::now() - started);
        self->lineReply_ += answer.text;
        if (answer.close) {
            self->commands_.clear();
            return self->Write(std::exchange(self->lineReply_, {}), true);
        }
        self->Process();
    });
    if (busy_) Read();
}

void Session::Write(std::string reply, bool close) {
    writing_ = true;
    reply_ = std::move(reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this(), close](boost::system::error_code error, size_t) {
                          self->writing_ = false;
                          if (error || close) return self->Close();
                          self->Process();
                      });
}

} // namespace kovd::rigctld
