// One flrig client's connection: persistent HTTP/1.1, one XML-RPC call a
// request, answered in order. Bounded: a request's header and body, the
// time a begun request may take; a call that is not XML-RPC gets a fault
// and the connection goes on, bytes that are not HTTP a 400 and the end of
// it. Its end tells the core the client left, which releases a key it made.
#ifndef KOVD_FLRIG_SESSION_H
#define KOVD_FLRIG_SESSION_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tools/kovd/flrig/call.h"
#include "tools/kovd/flrig/method_table.h"

namespace kovd::flrig {

constexpr size_t kMaxHeaderBytes = 8 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024;
// A request begun must be whole within this.
constexpr std::chrono::seconds kRequestTime{10};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(boost::asio::ip::tcp::socket socket, RadioService &service,
            std::shared_ptr<Dispatcher> dispatcher);

    void Start();
    // Idempotent.
    void Close();

    // How the server picks a session to make room: when it last made
    // progress, as a count shared by the server's sessions, and whether a
    // call is under way.
    void CountProgressIn(std::shared_ptr<uint64_t> progress);
    uint64_t Since() const { return since_; }
    bool Busy() const { return busy_; }
    bool Closed() const { return closed_; }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void Read();
    void ReadRest();
    void OnRead(boost::beast::error_code error);
    void Handle(Request request);
    void Answered(const std::string &method, const Outcome &outcome,
                  std::chrono::steady_clock::time_point started);
    // An HTTP answer of its own (not XML-RPC); `close` ends the connection.
    void SendStatus(unsigned status, const std::string &text, bool close);
    void Send(unsigned status, std::string contentType, std::string body);
    void LogOutcome(const std::string &method, const Outcome &outcome,
                    std::chrono::steady_clock::duration took);

    boost::beast::tcp_stream stream_;
    RadioService &service_;
    std::shared_ptr<Dispatcher> dispatcher_;
    ClientNotes client_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> response_;
    bool keepAlive_ = true;
    unsigned version_ = 11;
    bool closed_ = false;
    bool busy_ = false;
    uint64_t calls_ = 0;
    size_t failureKindsLogged_ = 0;
    std::string lastFailureLogged_;
    std::shared_ptr<uint64_t> progress_;
    uint64_t since_ = 0;
};

} // namespace kovd::flrig

#endif
