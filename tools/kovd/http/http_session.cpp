/*
 * Carries one client connection through a loop of read, judge, answer: Read waits for the first
 * bytes, ReadRest completes the request, Handle checks and routes it, Send writes the answer and
 * OnWrite starts again. A request for the stream leaves the loop, as Upgrade hands the socket to a
 * WebSocket session. One read or write is pending at a time, and its handler holds the shared
 * pointer that keeps the session alive. Each stage sets the stream's deadline afresh, since the
 * earlier one would otherwise still run.
 */
#include "tools/kovd/http/http_session.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "tools/kovd/http/access_token.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/api_routes.h"
#include "tools/kovd/http/websocket_session.h"

namespace kovd::http {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using Tcp = boost::asio::ip::tcp;

using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;

constexpr size_t kFirstReadBytes = 1024;

std::string_view Std(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view Beast(std::string_view text) { return {text.data(), text.size()}; }

class HttpSession : public std::enable_shared_from_this<HttpSession>, public Closable {
public:
    HttpSession(Tcp::socket socket, std::shared_ptr<ServerShared> shared)
        : stream_(std::move(socket)), slot_(std::move(shared), this, SlotKind::Request) {}

    // Kept apart from the constructor because shared_from_this works only once a shared_ptr owns
    // the object.
    void Run() { Read(); }

    // A pending read or write then completes with an error, and its handler, finding the
    // connection ended, calls Close again; with errors ignored that does no harm.
    void Close() override {
        beast::error_code ignored;
        stream_.socket().shutdown(Tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    ServerShared &Shared() { return slot_.Shared(); }

    // Waits for a request's first bytes as long as an idle connection may
    // stay; from then on the whole request must come within a few seconds,
    // so a client that trickles bytes cannot hold a connection.
    void Read() {
        // A Beast parser serves one message, so each request gets a new one, and the limits must
        // be set on it again.
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(kMaxBodyBytes);
        // Bytes of a next request may have come with the last one; waiting on the socket for them
        // could last until the idle limit.
        if (buffer_.size() > 0) return ReadRest();
        stream_.expires_after(std::chrono::seconds(Shared().idleSeconds));
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared_from_this()](beast::error_code error, size_t count) {
                                    if (error) return self->Close();
                                    self->buffer_.commit(count);
                                    self->ReadRest();
                                });
    }

    void ReadRest() {
        // One deadline covers header and body together: with requestSeconds 5, bytes arriving in
        // the fourth second do not extend it.
        stream_.expires_after(std::chrono::seconds(Shared().requestSeconds));
        bhttp::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == bhttp::error::end_of_stream || error == beast::error::timeout) return Close();
        if (!error) return Handle(parser_->release());
        // After a failed parse the place where the next request would begin is unknown, so this
        // answer is the last on the connection.
        keepAlive_ = false;
        if (error == bhttp::error::body_limit)
            return Send(ErrorAnswer(413, "the body is longer than " +
                                             std::to_string(kMaxBodyBytes) + " bytes"));
        if (error == bhttp::error::header_limit)
            return Send(ErrorAnswer(431, "the request's header is too large"));
        // Not HTTP: a short answer where the bytes allow one, then close.
        if (error.category() == bhttp::make_error_code(bhttp::error::bad_target).category())
            return Send(ErrorAnswer(400, "malformed request: " + error.message()));
        Close();
    }

    // The Host and Origin rules; the refusal, or nothing when they hold.
    std::optional<Answer> Refusal(const Request &request) {
        // Two of these leave it open which one a proxy or the page acted on.
        for (const auto field :
             {bhttp::field::host, bhttp::field::content_length, bhttp::field::origin})
            if (request.count(field) > 1)
                return ErrorAnswer(400, "more than one " +
                                            std::string(Std(bhttp::to_string(field))) + " header");
        // A single header holding a list, such as "5, 5", passes the count above, so its value is
        // searched too.
        const auto length = request.find(bhttp::field::content_length);
        if (length != request.end() && Std(length->value()).find(',') != std::string_view::npos)
            return ErrorAnswer(400, "more than one Content-Length value");
        const auto host = request.find(bhttp::field::host);
        if (host == request.end() || !Shared().guard.HostAllowed(Std(host->value())))
            return ErrorAnswer(403, "the Host header must name this server");
        // Unlike Host, Origin may be missing: plain page loads and clients other than browsers
        // usually send none.
        const auto origin = request.find(bhttp::field::origin);
        if (origin != request.end() && !Shared().guard.OriginAllowed(Std(origin->value())))
            return ErrorAnswer(403, "requests from another site's page are refused (Origin " +
                                        std::string(Std(origin->value()).substr(0, 80)) + ")");
        return std::nullopt;
    }

    Admission Admitted(const Request &request) {
        beast::error_code error;
        const auto peer = stream_.socket().remote_endpoint(error);
        // Without a peer address, as when the client has already gone, it cannot be told whether
        // this is loopback, so the answer is a refusal.
        if (error) return Admission::Refused;
        const auto cookies = request.find(bhttp::field::cookie);
        return Admit(peer.address(), Std(request.target()),
                     cookies == request.end() ? std::string_view() : Std(cookies->value()),
                     Shared().token);
    }

    void Handle(Request request) {
        // Send reads these three, so they are set before the first refusal can be sent.
        keepAlive_ = request.keep_alive();
        version_ = request.version();
        head_ = request.method() == bhttp::verb::head;
        if (auto refused = Refusal(request)) return Send(*refused);
        const Admission admission = Admitted(request);
        if (admission == Admission::Refused)
            return Send(ErrorAnswer(401, "from another machine, open the panel's address with "
                                         "the token kovd printed"));
        // Set after the refusals above, so that neither a 401 nor a 403 carries the token.
        setCookie_ = admission == Admission::WithCookie;
        const ApiParse parse = ParseApiRequest(Std(request.method_string()),
                                               PathOf(Std(request.target())), request.body());
        if (!parse.request) return Send(ErrorAnswer(parse.status, parse.error));
        const ApiRequest &api = *parse.request;
        if (api.kind == ApiRequest::Kind::Stream) return Upgrade(std::move(request));
        if (IsRead(api)) return Send(AnswerRead(api, Shared().radio.State(), Shared().marks));
        // The connection waits for the radio; nothing else is read meanwhile.
        stream_.expires_never();
        slot_.SetBusy(true);
        SubmitChange(api, Shared().radio, [self = shared_from_this()](Answer answer) {
            self->slot_.SetBusy(false);
            self->Send(answer);
        });
    }

    void Upgrade(Request request) {
        if (!beast::websocket::is_upgrade(request))
            return Send(ErrorAnswer(426, "/api/stream is a WebSocket"));
        // The HTTP deadline would otherwise move along with the stream and cut the WebSocket.
        stream_.expires_never();
        if (!Shared().MakeRoom(SlotKind::Stream)) return Close();
        // After the move this session has no operation pending, so it ends when the calling
        // handler lets go of it.
        StartWebSocketSession(std::move(stream_), std::move(request), slot_.SharedPtr());
    }

    void Send(const Answer &answer) {
        Response response{static_cast<bhttp::status>(answer.status), version_};
        response.set(bhttp::field::content_type, Beast(answer.contentType));
        response.body() = answer.body;
        response.set(bhttp::field::server, "kovd");
        response.set(bhttp::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Content-Security-Policy",
                     "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                     "frame-ancestors 'none'");
        if (setCookie_) {
            // The first visit's URL carried the token; the page's later
            // requests carry this cookie, which no script can read.
            response.set(bhttp::field::set_cookie, std::string(kTokenCookie) + "=" +
                                                       Shared().token +
                                                       "; HttpOnly; SameSite=Strict; Path=/");
            // The cookie goes out once per admission; a flag left set would put the token on a
            // later request's refusal.
            setCookie_ = false;
        }
        response.keep_alive(keepAlive_);
        // Sets Content-Length from the body, so it must follow the body and precede the HEAD case,
        // which empties it.
        response.prepare_payload();
        if (head_) {
            // The headers GET would have, without the body: a client reads
            // no body after a HEAD, and bytes sent would be its next answer.
            const size_t length = response.body().size();
            response.body().clear();
            response.content_length(length);
            head_ = false;
        }
        // async_write keeps only a reference, so the response lives in a member until OnWrite.
        response_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(std::chrono::seconds(Shared().idleSeconds));
        bhttp::async_write(
            stream_, *response_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnWrite(error); });
    }

    void OnWrite(beast::error_code error) {
        response_.reset();
        if (error || !keepAlive_) return Close();
        slot_.Touch();
        // The next request is read only after this answer is out, so answers keep the order of the
        // requests.
        Read();
    }

    beast::tcp_stream stream_;
    ConnectionSlot slot_;
    // Kept across requests, since a read may take in bytes beyond the current one.
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::shared_ptr<Response> response_;
    bool keepAlive_ = false;
    bool setCookie_ = false;
    bool head_ = false; // the request being answered is a HEAD
    // Beast's number for HTTP/1.1; it serves for an error answer before any request has been
    // parsed.
    unsigned version_ = 11;
};

} // namespace

// The pointer made here is dropped at once; from then on the pending read's handler owns the
// session.
void StartHttpSession(Tcp::socket socket, std::shared_ptr<ServerShared> shared) {
    std::make_shared<HttpSession>(std::move(socket), std::move(shared))->Run();
}

} // namespace kovd::http
