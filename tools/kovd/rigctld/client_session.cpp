#include "tools/kovd/rigctld/client_session.h"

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

// A read stays under way while a command waits for the radio, so that a
// client that goes is seen at once and what it asked is dropped; what it
// sends meanwhile waits its turn, up to kMaxPendingBytes.
void Session::Read() {
    if (reading_ || closed_ || pending_.size() > kMaxPendingBytes) return;
    reading_ = true;
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this()](boost::system::error_code error, size_t count) {
            self->reading_ = false;
            if (error) return self->Close();
            self->pending_.append(self->chunk_.data(), count);
            if (self->busy_) return self->Read();
            self->Process();
        });
}

void Session::Process() {
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end == std::string::npos) {
            if (pending_.size() > kMaxLineBytes) return Close();
            return Read();
        }
        if (end > kMaxLineBytes) return Close();
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const ParseResult parsed = ParseLine(line);
        if (std::holds_alternative<BlankLine>(parsed)) continue;
        const auto started = std::chrono::steady_clock::now();
        busy_ = true;
        // Busy until the reply is written, so that one reply is written at a time.
        handler_.Handle(parsed, [self = shared_from_this(), line, parsed, started](Answer answer) {
            if (self->progress_) self->since_ = ++*self->progress_;
            self->log_.Answered(line, parsed, answer, std::chrono::steady_clock::now() - started);
            self->Write(std::move(answer.text), answer.close);
        });
        if (busy_) Read();
        return;
    }
}

void Session::Write(std::string reply, bool close) {
    reply_ = std::move(reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this(), close](boost::system::error_code error, size_t) {
                          self->busy_ = false;
                          if (error || close) return self->Close();
                          self->Process();
                      });
}

} // namespace kovd::rigctld
