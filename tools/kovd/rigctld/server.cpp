#include "tools/kovd/rigctld/server.h"

#include <array>
#include <string>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "tools/kovd/log.h"
#include "tools/kovd/rigctld/command_handler.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovd::rigctld {

namespace asio = boost::asio;
using asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, RadioService &service, std::shared_ptr<const HamlibModes> modes)
        : socket_(std::move(socket)), handler_(service, std::move(modes)) {}

    void Start() { Read(); }

    void Close() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    void Read() {
        socket_.async_read_some(
            asio::buffer(chunk_),
            [self = shared_from_this()](boost::system::error_code error, size_t count) {
                if (error) return self->Close();
                self->pending_.append(self->chunk_.data(), count);
                self->Process();
            });
    }

    // Answers the next complete line, or reads more.
    void Process() {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end == std::string::npos) {
                if (pending_.size() > kMaxLineBytes) return Close();
                return Read();
            }
            if (end > kMaxLineBytes) return Close();
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            const ParseResult parsed = ParseLine(line);
            if (std::holds_alternative<BlankLine>(parsed)) continue;
            handler_.Handle(parsed, [self = shared_from_this()](std::string reply, bool close) {
                self->Write(std::move(reply), close);
            });
            return;
        }
    }

    void Write(std::string reply, bool close) {
        reply_ = std::move(reply);
        asio::async_write(
            socket_, asio::buffer(reply_),
            [self = shared_from_this(), close](boost::system::error_code error, size_t) {
                if (error || close) return self->Close();
                self->Process();
            });
    }

    tcp::socket socket_;
    CommandHandler handler_;
    std::array<char, 1024> chunk_{};
    std::string pending_;
    std::string reply_;
};

Server::Server(asio::io_context &io, RadioService &service, const tcp::endpoint &endpoint)
    : service_(service), modes_(std::make_shared<HamlibModes>(service.State().names)),
      acceptor_(io), retry_(io), sessions_(std::make_shared<std::list<std::weak_ptr<Session>>>()) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

Server::~Server() { Stop(); }

void Server::Start() { Accept(); }

size_t Server::SessionCount() const {
    size_t count = 0;
    for (const auto &session : *sessions_)
        count += session.expired() ? 0 : 1;
    return count;
}

void Server::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (stopped_) return;
        if (error) {
            // Out of descriptors, say: wait a little instead of spinning.
            Log("rigctld: accept failed: " + error.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](boost::system::error_code waitError) {
                if (!waitError && !stopped_) Accept();
            });
            return;
        }
        sessions_->remove_if([](const std::weak_ptr<Session> &s) { return s.expired(); });
        if (sessions_->size() >= kMaxSessions) {
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            socket.set_option(tcp::no_delay(true), error);
            auto session = std::make_shared<Session>(std::move(socket), service_, modes_);
            sessions_->push_back(session);
            session->Start();
        }
        Accept();
    });
}

void Server::Stop() {
    if (stopped_) return;
    stopped_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    for (const auto &weak : *sessions_)
        if (auto session = weak.lock()) session->Close();
}

} // namespace kovd::rigctld
