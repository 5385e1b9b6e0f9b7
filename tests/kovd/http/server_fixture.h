// The panel's server on a loop thread of its own, with kovd's core behind
// it over the fake driver (an FT-990 with the names of its choices, its
// VFOs and two channels as radio_states.h has them), and the clients the
// tests of its doors use over real sockets.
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

#include "tests/hostlib/string_bundle.h"
#include "tests/support/fake_driver.h"
#include "tools/hostlib/record_layout.h"
#include "tools/kovd/http/http_server.h"
#include "tools/kovd/radio_service.h"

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

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread_ = std::thread([this] { context_.run(); });
        auto session = std::make_unique<fake::FakeDriver>(RadioModel());
        driver_ = session.get();
        const bool ft990 = RadioModel() == fake::FakeDriver::Radio::Ft990;
        driver_->strings =
            ft990 ? hostlib::testing::Ft990Strings() : hostlib::testing::Ft736Strings();
        if (ft990) {
            driver_->radioVfos[0] = {14074000, 1, 0, 0, 0, 0};
            driver_->radioVfos[1] = {7040000, 2, 2, -120, 1, 0};
        } else {
            driver_->radioVfos[0] = {145000000, 4, 0, 0, 0, 0};
        }
        Configure(*driver_);
        ServiceOptions service;
        service.port = 3;
        service.lineCheckPeriod = std::chrono::milliseconds(5);
        // Read only when a test asks (ReadSMeter), beyond the first read.
        service.smeterPeriod = std::chrono::hours(1);
        ConfigureService(service);
        OnLoop([&] {
            radio_ = std::make_unique<RadioService>(context_, std::move(session), service);
            watch_ = radio_->Subscribe([this](const RadioState &state, const Change &change) {
                changes_.push_back(change);
                if (change.kind == ChangeKind::Transmit)
                    keys_.emplace_back(state.transmit.keyed, state.transmit.keyedBy);
            });
            radio_->Start();
        });
        ASSERT_TRUE(Eventually([&] { return Settled(Snapshot()); }))
            << LinkPhaseName(Snapshot().phase);
        if (ft990 && Snapshot().phase == LinkPhase::Ready) {
            ASSERT_TRUE(Do(MemoryWrite{0, Channel{3573000, 0, 0, 0, false, false}}).Ok());
            ASSERT_TRUE(Do(MemoryWrite{1, Channel{10136000, 1, 1, 0, false, false}}).Ok());
        }
        AfterStart();
        // The worker is idle between commands: what it wrote is read here.
        driver_->frames.clear();
        OnLoop([&] {
            changes_.clear();
            keys_.clear();
            server_ = std::make_unique<PanelServer>(context_, *radio_, Options());
            std::string error;
            started_ = server_->Start(&error);
            startError_ = error;
        });
        ASSERT_TRUE(started_) << startError_;
        port_ = server_->Port();
    }

    // The radio behind the panel, its driver as the test sets it before
    // the first open, when the core counts as started, and what a test
    // does to the line once it has.
    virtual fake::FakeDriver::Radio RadioModel() const { return fake::FakeDriver::Radio::Ft990; }
    virtual void Configure(fake::FakeDriver &) {}
    virtual void ConfigureService(ServiceOptions &) {}
    virtual bool Settled(const RadioState &state) const { return state.phase == LinkPhase::Ready; }
    virtual void AfterStart() {}

    // This server's options; the limits are small unless a test says.
    virtual ServerOptions Options() const {
        ServerOptions options;
        // Port 0 lets the system pick a free port; SetUp then learns the real one from Port().
        options.port = 0;
        options.maxConnections = kConnectionLimit;
        return options;
    }

    void TearDown() override {
        if (radio_ != nullptr) {
            OnLoop([this] {
                if (server_) server_->Stop();
            });
            // The streams' ends are posted; then the worker ends, and the
            // core's timers with it.
            OnLoop([this] {
                radio_->Stop();
                watch_ = {};
                radio_.reset();
            });
        }
        work_.reset();
        thread_.join();
        server_.reset();
        radio_.reset();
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

    // The core's state, read on its loop.
    RadioState Snapshot() {
        RadioState state;
        OnLoop([&] { state = radio_->State(); });
        return state;
    }

    // A command submitted to the core as a door submits it, and its reply.
    Reply Do(kovd::Command command) {
        std::promise<Reply> reply;
        OnLoop([&] {
            radio_->Submit(std::move(command), [&](const Reply &r) { reply.set_value(r); });
        });
        return reply.get_future().get();
    }

    // What changed in the core since the server started, in order.
    std::vector<Change> Changes() {
        std::vector<Change> out;
        OnLoop([&] { out = changes_; });
        return out;
    }
    // The changes of one kind, by their index (the VFO, the channel).
    std::vector<int> Changed(ChangeKind kind) {
        std::vector<int> out;
        for (const Change &change : Changes())
            if (change.kind == kind) out.push_back(change.index);
        return out;
    }
    // The transmitter after each change of it: keyed, and by whom.
    std::vector<std::pair<bool, uint64_t>> Keys() {
        std::vector<std::pair<bool, uint64_t>> out;
        OnLoop([&] { out = keys_; });
        return out;
    }
    // The frames the driver wrote since the server started: read between
    // commands, when the worker writes none.
    const std::vector<fake::FakeDriver::FrameOnWire> &Frames() const { return driver_->frames; }

    // The core's listeners and S-meter watchers beyond the fixture's own.
    int Subscribers() {
        int count = 0;
        OnLoop([&] { count = static_cast<int>(radio_->ListenerCount()) - 1; });
        return count;
    }
    int SMeterInterests() {
        int count = 0;
        OnLoop([&] { count = radio_->SMeterWatchers(); });
        return count;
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

    // The radio's S-meter shows `reading`, and the core reads it.
    void GiveReading(float reading) {
        OnLoop([&] { driver_->smeterReading = reading; });
        ASSERT_TRUE(Do(ReadSMeter{}).Ok());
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
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    fake::FakeDriver *driver_ = nullptr; // the worker's: touched only between its commands
    std::unique_ptr<RadioService> radio_;
    RadioService::Subscription watch_;
    std::vector<Change> changes_;                 // loop thread
    std::vector<std::pair<bool, uint64_t>> keys_; // loop thread
    bool started_ = false;
    std::string startError_;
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
