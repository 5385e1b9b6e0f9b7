#include "tools/kovd/http/websocket_session.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/state_json.h"

namespace kovd::http {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Answers the page has not read yet; a page that sends without reading is
// closed rather than buffered for.
constexpr size_t kMaxUnsentAnswers = 64;

} // namespace

bool CloseCodeValid(uint16_t code) {
    // 1004-1006 and 1015 are never sent; 1014 and 1016-2999 are held for
    // the protocol's own use, 3000-4999 are the applications'.
    if (code < 1000 || code > 4999) return false;
    if (code >= 1004 && code <= 1006) return false;
    if (code >= 1014 && code <= 2999) return false;
    return true;
}

namespace {

std::string PttAnswer(const Reply &reply) {
    nlohmann::json answer = ReplyJson(reply);
    answer["type"] = "ptt";
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>, public Closable {
public:
    WebSocketSession(beast::tcp_stream stream, std::shared_ptr<ServerShared> shared)
        : socket_(std::move(stream)), slot_(std::move(shared), this, SlotKind::Stream) {}

    void Run(beast::http::request<beast::http::string_body> request) {
        beast::get_lowest_layer(socket_).expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // Pings find a page that went away without closing.
        timeouts.idle_timeout = std::chrono::seconds(slot_.Shared().idleSeconds);
        timeouts.keep_alive_pings = true;
        socket_.set_option(timeouts);
        socket_.read_message_max(kMaxStreamMessageBytes);
        std::weak_ptr<WebSocketSession> weak = shared_from_this();
        socket_.control_callback([weak](websocket::frame_type kind, beast::string_view) {
            auto self = weak.lock();
            if (self && kind == websocket::frame_type::close) self->OnPeerClose();
        });
        socket_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            self->OnAccept(error);
        });
    }

    void Close() override {
        Leave();
        closing_ = true;
        Unwatch();
        CloseSocket();
    }

    void GoingAway() override {
        if (closing_ || !accepted_) return Close();
        Leave();
        closing_ = true;
        Unwatch();
        socket_.async_close(
            websocket::close_code::going_away,
            [self = shared_from_this()](beast::error_code) { self->CloseSocket(); });
    }

private:
    // The stream's end is its client's: a transmitter it keyed is released.
    void Leave() {
        if (client_ == 0) return;
        slot_.Shared().radio.ClientLeft(client_);
        client_ = 0;
    }

    void Unwatch() {
        subscription_ = {};
        interest_.reset();
    }

    void CloseSocket() {
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().shutdown(boost::asio::socket_base::shutdown_both,
                                                           ignored);
        // Closing cancels the outstanding read and write; their handlers run with an error and let
        // go of the session.
        beast::get_lowest_layer(socket_).close();
    }

    // Beast answers a close frame with the page's own code, and refuses the
    // codes it knows to be invalid itself; one above 4999 it lets through.
    // Such a close is answered with 1002 before Beast echoes it: the closing
    // handshake is then ours, and Beast's read ends without sending another.
    void OnPeerClose() {
        const uint16_t code = socket_.reason().code;
        if (closing_ || code == websocket::close_code::none || CloseCodeValid(code)) return;
        Leave();
        closing_ = true;
        Unwatch();
        socket_.async_close(
            websocket::close_code::protocol_error,
            [self = shared_from_this()](beast::error_code) { self->CloseSocket(); });
    }

    void OnAccept(beast::error_code error) {
        if (error) return;
        accepted_ = true;
        RadioService &radio = slot_.Shared().radio;
        client_ = radio.NewClientId();
        std::weak_ptr<WebSocketSession> weak = shared_from_this();
        subscription_ = radio.Subscribe([weak](const RadioState &, const Change &change) {
            auto self = weak.lock();
            if (!self) return;
            // A reading alone goes as a message of its own.
            if (change.kind != ChangeKind::SMeter) self->stateMoved_ = true;
            self->Changed();
        });
        interest_.emplace(radio.WatchSMeter());
        stateMoved_ = true;
        Changed();
        Read();
    }

    void Read() {
        socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, size_t) {
            self->OnRead(error);
        });
    }

    void OnRead(beast::error_code error) {
        if (error) {
            // Closed by the page, too long a message, or a dead peer.
            Close();
            return;
        }
        const StreamMessage message =
            ParseStreamMessage(beast::buffers_to_string(incoming_.data()));
        incoming_.consume(incoming_.size());
        if (!message.ptt) {
            Answer(Reply::Error(ReplyCode::InvalidArgument, message.error));
        } else {
            std::weak_ptr<WebSocketSession> weak = shared_from_this();
            slot_.Shared().radio.Submit(SetPtt{*message.ptt, client_}, [weak](const Reply &reply) {
                if (auto self = weak.lock()) self->Answer(reply);
            });
        }
        if (!closing_) Read();
    }

    void Answer(const Reply &reply) {
        if (closing_) return;
        if (answers_.size() >= kMaxUnsentAnswers) return Close();
        answers_.push_back(PttAnswer(reply));
        Changed();
    }

    // Five changes during one slow write raise the same flag and lead to one Flush, which sends
    // only the latest state.
    void Changed() {
        if (closing_) return;
        pending_ = true;
        if (!writing_) Flush();
    }

    // Sends what changed since the last message: the state when anything
    // but the S-meter moved, the S-meter when it has a new reading.
    void Flush() {
        if (!pending_ || closing_) return;
        pending_ = false;
        queue_.assign(answers_.begin(), answers_.end());
        answers_.clear();
        if (std::exchange(stateMoved_, false)) {
            const RenderedState &now = slot_.Shared().Rendered();
            if (now.serial != sentSerial_) {
                sentSerial_ = now.serial;
                queue_.push_back(now.text);
            }
        }
        const RadioState &state = slot_.Shared().radio.State();
        // Each reading once, however close two come.
        if (state.smeter.valid && state.smeter.at != sentSmeterAt_) {
            sentSmeterAt_ = state.smeter.at;
            queue_.push_back(SMeterJson(state).dump());
        }
        next_ = 0;
        WriteNext();
    }

    // The stream allows one write at a time, so each completion starts the next. With an answer, a
    // state and a reading queued, next_ goes from 0 to 3, writing_ drops, and changes noted
    // meanwhile are flushed.
    void WriteNext() {
        if (next_ >= queue_.size()) {
            writing_ = false;
            if (pending_) Flush();
            return;
        }
        writing_ = true;
        socket_.text(true);
        socket_.async_write(boost::asio::buffer(queue_[next_]),
                            [self = shared_from_this()](beast::error_code error, size_t) {
                                if (error) {
                                    self->Close();
                                    return;
                                }
                                ++self->next_;
                                self->WriteNext();
                            });
    }

    websocket::stream<beast::tcp_stream> socket_;
    ConnectionSlot slot_;
    beast::flat_buffer incoming_;
    RadioService::Subscription subscription_;
    std::optional<RadioService::SMeterInterest> interest_;
    uint64_t client_ = 0; // 0 until accepted, and once left
    std::deque<std::string> answers_;
    std::vector<std::string> queue_;
    size_t next_ = 0;
    bool writing_ = false;
    bool pending_ = false;
    bool closing_ = false;
    bool accepted_ = false;
    bool stateMoved_ = false; // a change other than a reading since the state last went
    uint64_t sentSerial_ = 0; // the RenderedState last sent
    WallTime sentSmeterAt_{};
};

} // namespace

// The session must be made by make_shared, as Run calls shared_from_this; afterwards the accept
// handler holds the only reference.
void StartWebSocketSession(beast::tcp_stream stream,
                           beast::http::request<beast::http::string_body> request,
                           std::shared_ptr<ServerShared> shared) {
    std::make_shared<WebSocketSession>(std::move(stream), std::move(shared))
        ->Run(std::move(request));
}

} // namespace kovd::http
