// The panel's server on a loop thread of its own, with a fake radio behind
// it, and the clients the tests of its doors use over real sockets.
#ifndef KOV_TESTS_KOVD_HTTP_SERVER_FIXTURE_H
#define KOV_TESTS_KOVD_HTTP_SERVER_FIXTURE_H

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/kovd/http/fake_backend.h"
#include "tools/kovd/http/http_server.h"

namespace kovd::http::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kConnectionLimit = 6;

struct Answer {
    int status = 0;
    std::string body;
    // Malformed text gives a discarded value instead of an exception, so a test that expects JSON
    // fails on its own comparison.
    json Json() const { return json::parse(body, nullptr, false); }
};

// Two threads take part: the test's thread makes blocking client calls while thread_ runs the
// server's handlers on context_. SetUp starts the server and reads its port before the loop thread
// exists, so neither needs OnLoop; afterwards calls on the server are posted through it.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ServerOptions options = Options();
        server_ = std::make_unique<PanelServer>(context_, backend_, options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        port_ = server_->Port();
        thread_ = std::thread([this] { context_.run(); });
    }

    // This server's options; the limits are small unless a test says.
    virtual ServerOptions Options() const {
        ServerOptions options;
        // Port 0 lets the system pick a free port; SetUp then learns the real one from Port().
        options.port = 0;
        options.maxConnections = kConnectionLimit;
        return options;
    }

    void TearDown() override {
        // The order matters: Stop runs on the loop while it still turns, dropping the work guard
        // then lets run() return once its handlers are done, and only after the join is the server
        // destroyed, when no handler can still be running. A test may have called Stop already, so
        // it can run twice.
        OnLoop([this] { server_->Stop(); });
        work_.reset();
        thread_.join();
        server_.reset();
    }

    // Runs `task` on the server's loop and waits for it.
    void OnLoop(std::function<void()> task) {
        std::promise<void> done;
        // Capturing by reference holds because the caller waits until set_value has run. Calling
        // this from the loop thread itself would deadlock, as the posted task could never start.
        asio::post(context_, [&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    std::string Self() const { return "127.0.0.1:" + std::to_string(port_); }

    tcp::socket Connect() {
        // client_ is never run: the clients use only synchronous calls, which need the context but
        // no loop.
        tcp::socket socket(client_);
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        return socket;
    }

    Answer Request(const std::string &method, const std::string &target,
                   const std::string &body = "", Headers headers = {}) {
        tcp::socket socket = Connect();
        bhttp::request<bhttp::string_body> request{bhttp::string_to_verb(method), target, 11};
        request.set(bhttp::field::host, Self());
        // set replaces a field of the same name, so a caller's Host header overrides Self(), and
        // the last of two equal names wins.
        for (auto &[name, value] : headers)
            request.set(name, value);
        request.body() = body;
        request.prepare_payload();
        request.keep_alive(false);
        bhttp::write(socket, request);
        return ReadAnswer(socket);
    }

    // Sends bytes as they are, for what a well-behaved client never sends.
    Answer RawRequest(const std::string &bytes) {
        tcp::socket socket = Connect();
        asio::write(socket, asio::buffer(bytes));
        return ReadAnswer(socket);
    }

    static Answer ReadAnswer(tcp::socket &socket) {
        beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        beast::error_code error;
        bhttp::read(socket, buffer, response, error);
        // Status 0 marks an answer that could not be read, with the error's text in place of a
        // body.
        if (error) return {0, error.message()};
        return {static_cast<int>(response.result_int()), response.body()};
    }

    Answer SetFrequency(int64_t hertz, Headers headers = {}) {
        return Request("POST", "/api/set", json{{"item", "frequency"}, {"value", hertz}}.dump(),
                       std::move(headers));
    }

    void GiveReading(double reading, int64_t timeMs) {
        OnLoop([&] {
            backend_.Change([&](PanelSnapshot &state) {
                state.smeterReading = reading;
                // The decibels follow the reading, so 120 gives 30, while the text stays S9
                // whatever the reading.
                state.smeterDb = reading - 90;
                state.smeterText = "S9";
                state.smeterTimeMs = timeMs;
            });
        });
    }

    // Waits, generously, for a condition the loop thread makes true.
    static bool Eventually(const std::function<bool()> &condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One last look, for a condition that came true during the final sleep.
        return condition();
    }

    asio::io_context context_;
    // Without this guard run() would return as soon as the loop had nothing pending, and later
    // OnLoop calls would wait for ever.
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    FakeBackend backend_{testing::Ft990Snapshot()};
    std::unique_ptr<PanelServer> server_;
    uint16_t port_ = 0;
    std::thread thread_;
    asio::io_context client_;
};

class WebSocketClient {
public:
    WebSocketClient(asio::io_context &context, uint16_t port) : socket_(context) {
        beast::get_lowest_layer(socket_).connect({asio::ip::make_address("127.0.0.1"), port});
        host_ = "127.0.0.1:" + std::to_string(port);
    }
    // Returns the handshake's failure, "" on success.
    std::string Handshake(const std::string &origin) {
        // The stream keeps the decorator beyond this call, so it holds its own copy of the origin.
        // An empty origin sends no Origin header at all.
        socket_.set_option(websocket::stream_base::decorator([origin](websocket::request_type &r) {
            if (!origin.empty()) r.set(bhttp::field::origin, origin);
        }));
        websocket::response_type response;
        beast::error_code error;
        socket_.handshake(response, host_, "/api/stream", error);
        return error ? error.message() : "";
    }
    json Next() {
        beast::flat_buffer buffer;
        // Blocks until a whole message has come, and throws if the connection ends first.
        socket_.read(buffer);
        return json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    }
    // The next message of a type, skipping others.
    json NextOf(const std::string &type) {
        // Skipped messages are lost, so wait for types in the order they arrive. After 50 messages
        // of other types the result is null.
        for (int i = 0; i < 50; ++i) {
            json message = Next();
            if (message.value("type", "") == type) return message;
        }
        return nullptr;
    }
    websocket::stream<beast::tcp_stream> &Socket() { return socket_; }

private:
    websocket::stream<beast::tcp_stream> socket_;
    std::string host_;
};
} // namespace kovd::http::testing

#endif
