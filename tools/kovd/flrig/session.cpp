#include "tools/kovd/flrig/session.h"

#include <cstdio>

#include "tools/kovd/log.h"

namespace kovd::flrig {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using Tcp = boost::asio::ip::tcp;

namespace {

constexpr size_t kFirstReadBytes = 1024;
// Kinds of failed calls logged once a client at the default level.
constexpr size_t kMaxFailureKindsLogged = 16;

std::string PeerName(const Tcp::socket &socket) {
    boost::system::error_code error;
    const Tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return "(unknown client)";
    const std::string address = peer.address().to_string();
    return (peer.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(peer.port());
}

std::string Milliseconds(std::chrono::steady_clock::duration took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms",
                  std::chrono::duration<double, std::milli>(took).count());
    return text;
}

} // namespace

Session::Session(Tcp::socket socket, RadioService &service, std::shared_ptr<Dispatcher> dispatcher)
    : stream_(std::move(socket)), service_(service), dispatcher_(std::move(dispatcher)) {
    client_.id = service_.NewClientId();
    client_.peer = PeerName(stream_.socket());
}

void Session::CountProgressIn(std::shared_ptr<uint64_t> progress) {
    progress_ = std::move(progress);
    since_ = ++*progress_;
}

void Session::Start() {
    if (LogVerbosity() >= kLogConnections) Log("flrig " + client_.peer + ": connected");
    Read();
}

void Session::Close() {
    if (closed_) return;
    closed_ = true;
    client_.gone = true;
    if (LogVerbosity() >= kLogConnections)
        Log("flrig " + client_.peer + ": disconnected after " + std::to_string(calls_) + " calls");
    service_.ClientLeft(client_.id);
    beast::error_code ignored;
    stream_.socket().shutdown(Tcp::socket::shutdown_both, ignored);
    stream_.close();
}

// An idle connection may wait as long as its client likes (Hamlib's stays
// open between a program's polls); once a request's first bytes have come,
// the rest must follow within kRequestTime.
void Session::Read() {
    if (closed_) return;
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    parser_->body_limit(kMaxBodyBytes);
    if (buffer_.size() > 0) return ReadRest();
    stream_.expires_never();
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                            [self = shared_from_this()](beast::error_code error, size_t count) {
                                if (error) return self->Close();
                                self->buffer_.commit(count);
                                self->ReadRest();
                            });
}

void Session::ReadRest() {
    stream_.expires_after(kRequestTime);
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
}

void Session::OnRead(beast::error_code error) {
    if (closed_) return;
    if (!error) return Handle(parser_->release());
    if (error == bhttp::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::operation_aborted)
        return Close();
    // What follows in the stream cannot be told from the request's rest.
    if (error == bhttp::error::body_limit)
        return SendStatus(413, "a call is at most " + std::to_string(kMaxBodyBytes) + " bytes",
                          true);
    if (error == bhttp::error::header_limit)
        return SendStatus(431, "the request's header is too large", true);
    if (error.category() == bhttp::make_error_code(bhttp::error::bad_target).category())
        return SendStatus(400, "not an HTTP request: " + error.message(), true);
    Close();
}

void Session::Handle(Request request) {
    keepAlive_ = request.keep_alive();
    version_ = request.version();
    // A page in a browser can post to a loopback port; flrig's clients are
    // programs, which send no Origin.
    if (request.count(bhttp::field::origin) > 0)
        return SendStatus(403, "requests from a web page are refused", false);
    if (request.method() != bhttp::verb::post)
        return SendStatus(405, "XML-RPC calls are POSTed", false);
    auto parsed = ParseCall(request.body());
    ++calls_;
    const auto started = std::chrono::steady_clock::now();
    if (auto *fault = std::get_if<CallFault>(&parsed))
        return Answered("(no call)", Outcome(*fault), started);
    MethodCall call = std::move(std::get<MethodCall>(parsed));
    if (!call.clientId.empty() && client_.clientId != call.clientId) {
        client_.clientId = call.clientId;
        if (LogVerbosity() >= kLogConnections)
            Log("flrig " + client_.peer + ": client " + client_.clientId);
    }
    busy_ = true;
    const std::string method = call.method;
    dispatcher_->Run(client_, std::move(call),
                     [self = shared_from_this(), method, started](Outcome outcome) {
                         self->Answered(method, outcome, started);
                     });
}

void Session::LogOutcome(const std::string &method, const Outcome &outcome,
                         std::chrono::steady_clock::duration took) {
    const auto *fault = std::get_if<CallFault>(&outcome);
    const std::string text =
        fault == nullptr ? "ok"
                         : "fault " + std::to_string(fault->code) + ": " + Printable(fault->text);
    const std::string shown = Printable(method, 64);
    if (LogVerbosity() >= kLogCommands)
        return Log("flrig " + client_.peer + ": " + shown + " -> " + text + " (" +
                   Milliseconds(took) + ")");
    if (fault == nullptr || failureKindsLogged_ > kMaxFailureKindsLogged) return;
    const std::string kind = shown + " " + std::to_string(fault->code);
    if (kind == lastFailureLogged_) return;
    lastFailureLogged_ = kind;
    if (++failureKindsLogged_ > kMaxFailureKindsLogged)
        return Log("flrig " + client_.peer + ": more failed calls than are logged; no more are");
    Log("flrig " + client_.peer + ": " + shown + " -> " + text);
}

void Session::Answered(const std::string &method, const Outcome &outcome,
                       std::chrono::steady_clock::time_point started) {
    busy_ = false;
    if (progress_) since_ = ++*progress_;
    LogOutcome(method, outcome, std::chrono::steady_clock::now() - started);
    if (closed_) return;
    if (const auto *fault = std::get_if<CallFault>(&outcome))
        return Send(200, "text/xml", FaultXml(fault->code, fault->text));
    Send(200, "text/xml", ResponseXml(std::get<Value>(outcome)));
}

void Session::SendStatus(unsigned status, const std::string &text, bool close) {
    if (close) keepAlive_ = false;
    Send(status, "text/plain", text + "\n");
}

void Session::Send(unsigned status, std::string contentType, std::string body) {
    auto response = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(status), version_);
    response->set(bhttp::field::server, "kovd");
    response->set(bhttp::field::content_type, contentType);
    response->body() = std::move(body);
    response->keep_alive(keepAlive_);
    response->prepare_payload();
    response_ = response;
    stream_.expires_after(kRequestTime);
    bhttp::async_write(stream_, *response_,
                       [self = shared_from_this()](beast::error_code error, size_t) {
                           self->response_.reset();
                           if (error || !self->keepAlive_) return self->Close();
                           self->Read();
                       });
}

} // namespace kovd::flrig
