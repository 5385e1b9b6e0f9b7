// The panel's server over real sockets, with a fake radio behind it: the
// Host and Origin rules, bad requests that leave the radio untouched, the
// bounds on every input, and the stream's state and S-meter messages.
#include <chrono>
#include <future>
#include <thread>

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
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/http_server.h"
#include "tools/kovd/http/websocket_session.h"

namespace kovd::http {
namespace {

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
    json Json() const { return json::parse(body, nullptr, false); }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.port = 0;
        options.maxConnections = kConnectionLimit;
        server_ = std::make_unique<PanelServer>(context_, backend_, options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        port_ = server_->Port();
        thread_ = std::thread([this] { context_.run(); });
    }

    void TearDown() override {
        OnLoop([this] { server_->Stop(); });
        work_.reset();
        thread_.join();
        server_.reset();
    }

    // Runs `task` on the server's loop and waits for it.
    void OnLoop(std::function<void()> task) {
        std::promise<void> done;
        asio::post(context_, [&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    std::string Self() const { return "127.0.0.1:" + std::to_string(port_); }

    tcp::socket Connect() {
        tcp::socket socket(client_);
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        return socket;
    }

    Answer Request(const std::string &method, const std::string &target,
                   const std::string &body = "", Headers headers = {}) {
        tcp::socket socket = Connect();
        bhttp::request<bhttp::string_body> request{bhttp::string_to_verb(method), target, 11};
        request.set(bhttp::field::host, Self());
        for (auto &[name, value] : headers)
            request.set(name, value);
        request.body() = body;
        request.prepare_payload();
        request.keep_alive(false);
        bhttp::write(socket, request);
        return ReadAnswer(socket);
    }

    static Answer ReadAnswer(tcp::socket &socket) {
        beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        beast::error_code error;
        bhttp::read(socket, buffer, response, error);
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
        return condition();
    }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    testing::FakeBackend backend_{testing::Ft990Snapshot()};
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
        socket_.read(buffer);
        return json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    }
    // The next message of a type, skipping others.
    json NextOf(const std::string &type) {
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

// ---- Host and Origin ------------------------------------------------------

struct GuardCase {
    const char *name;
    const char *host;   // "" for this server
    const char *origin; // "" for none; "self" for this server's
    int status;
};

class RefusalTest : public ServerTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(RefusalTest, ForeignHostOrOriginIsRefusedAndTheRadioUntouched) {
    const GuardCase &c = GetParam();
    Headers headers;
    if (*c.host) headers.emplace_back("Host", c.host);
    if (std::string(c.origin) == "self")
        headers.emplace_back("Origin", "http://" + Self());
    else if (*c.origin)
        headers.emplace_back("Origin", c.origin);
    const Answer answer = SetFrequency(7074000, headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    const auto commands = backend_.Commands();
    if (c.status == 200) {
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].value, 7074000);
    } else {
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(answer.Json().value("ok", true), false);
        EXPECT_FALSE(answer.Json().value("error", "").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusalTest,
    ::testing::Values(GuardCase{"OwnOrigin", "", "self", 200},
                      GuardCase{"ScriptWithoutOrigin", "", "", 200},
                      GuardCase{"ForeignOrigin", "", "http://attacker.example", 403},
                      GuardCase{"ForeignOriginSameHostOtherPort", "", "http://127.0.0.1:1", 403},
                      GuardCase{"NullOrigin", "", "null", 403},
                      GuardCase{"ForeignHost", "attacker.example", "", 403},
                      GuardCase{"RebindingHost", "attacker.example:8073", "", 403}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ServerTest, ForeignHostCannotReadTheStateOrThePage) {
    EXPECT_EQ(Request("GET", "/api/state", "", {{"Host", "attacker.example"}}).status, 403);
    EXPECT_EQ(Request("GET", "/", "", {{"Host", "attacker.example:80"}}).status, 403);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

TEST_F(ServerTest, WebSocketFromAForeignOriginIsRefused) {
    const Headers upgrade = {{"Connection", "Upgrade"},
                             {"Upgrade", "websocket"},
                             {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    Headers foreign = upgrade;
    foreign.emplace_back("Origin", "http://attacker.example");
    EXPECT_EQ(Request("GET", "/api/stream", "", foreign).status, 403);
    WebSocketClient client(client_, port_);
    EXPECT_FALSE(client.Handshake("http://localhost.attacker.example").empty());
    EXPECT_EQ(backend_.Subscribers(), 0);
    EXPECT_EQ(backend_.SMeterInterests(), 0);
}

// ---- Bad requests -----------------------------------------------------------

struct BadCase {
    const char *name;
    const char *target;
    std::string body;
    int status;
    const char *errorPart;
};

class BadRequestTest : public ServerTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadRequestTest, AnswersWithAClearMessageAndSendsNothing) {
    const BadCase &c = GetParam();
    const Answer answer = Request("POST", c.target, c.body, {{"Origin", "http://" + Self()}});
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.Json().value("error", "").find(c.errorPart), std::string::npos) << answer.body;
    EXPECT_TRUE(backend_.Commands().empty());
    // The server goes on.
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BadRequestTest,
    ::testing::Values(
        BadCase{"MalformedJson", "/api/set", "{\"item\": \"frequency\", \"value\": 7", 400,
                "not valid JSON"},
        BadCase{"UnknownItem", "/api/set", R"({"item":"squelch","value":3})", 400, "unknown item"},
        BadCase{"FrequencyOutOfRange", "/api/set", R"({"item":"frequency","value":31000000})", 400,
                "outside the radio's range"},
        BadCase{"ClarifierOutOfRange", "/api/set", R"({"item":"clarifier","value":-10000})", 400,
                "outside"},
        BadCase{"ModeOutOfRange", "/api/set", R"({"item":"mode","value":12})", 400, "0 to 11"},
        BadCase{"ChannelOutOfRange", "/api/memory/90", "", 400, "0 to 89"},
        BadCase{"BodyTooLarge", "/api/set", std::string(kMaxBodyBytes + 10, ' '), 413,
                "longer than"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ServerTest, OversizedHeaderIsRefused) {
    const Answer answer = Request("GET", "/api/state", "", {{"X-Filler", std::string(9000, 'x')}});
    EXPECT_EQ(answer.status, 431);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

TEST_F(ServerTest, GarbageClosesThatConnectionOnly) {
    tcp::socket socket = Connect();
    const std::string garbage = "\x01\x02\xff\xfe garbage\r\n\r\n";
    asio::write(socket, asio::buffer(garbage));
    char byte;
    beast::error_code error;
    // Whatever the server answers, it then closes this connection.
    while (!error)
        socket.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

TEST_F(ServerTest, ARadioFailureIsPassedOnWithItsMessage) {
    OnLoop([this] { backend_.FailWith({false, 503, "the line to the radio is lost"}); });
    const Answer answer = SetFrequency(7074000);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.Json().value("error", ""), "the line to the radio is lost");
}

TEST_F(ServerTest, ConnectionsBeyondTheLimitAreClosed) {
    std::vector<tcp::socket> idle;
    for (size_t i = 0; i < kConnectionLimit; ++i)
        idle.push_back(Connect());
    // Each accepted connection is counted before the next is accepted.
    tcp::socket extra = Connect();
    char byte;
    beast::error_code error;
    extra.read_some(asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset)
        << error.message();
    idle.clear();
    EXPECT_TRUE(Eventually([&] { return Request("GET", "/api/state").status == 200; }));
}

// ---- The page and the stream -------------------------------------------------

TEST_F(ServerTest, ServesThePageFromInsideTheProgram) {
    const Answer page = Request("GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("panel.js"), std::string::npos);
    const char *const files[] = {"/panel.js",  "/panel.css",   "/frequency_input.js", "/api.js",
                                 "/tuning.js", "/controls.js", "/memories.js",        "/smeter.js"};
    for (const char *asset : files) {
        const Answer answer = Request("GET", asset);
        EXPECT_EQ(answer.status, 200) << asset;
        // Every module a file imports is served too.
        const std::string mark = "from \"./";
        for (size_t at = answer.body.find(mark); at != std::string::npos;
             at = answer.body.find(mark, at + 1)) {
            const size_t start = at + mark.size();
            const std::string name =
                answer.body.substr(start, answer.body.find('"', start) - start);
            EXPECT_EQ(Request("GET", "/" + name).status, 200) << name << ", imported by " << asset;
        }
    }
    // Nothing is fetched from outside the machine.
    for (const char *asset : {"/", "/panel.js", "/panel.css", "/frequency_input.js", "/api.js",
                              "/tuning.js", "/controls.js", "/memories.js", "/smeter.js"}) {
        const std::string body = Request("GET", asset).body;
        EXPECT_EQ(body.find("http://"), std::string::npos) << asset;
        EXPECT_EQ(body.find("https://"), std::string::npos) << asset;
    }
    EXPECT_EQ(Request("GET", "/nothing.js").status, 404);
}

TEST_F(ServerTest, StreamSendsTheStateThenReadingsAndPollsOnlyWhileOpen) {
    EXPECT_EQ(backend_.SMeterInterests(), 0);
    {
        WebSocketClient client(client_, port_);
        ASSERT_EQ(client.Handshake("http://" + Self()), "");
        const json state = client.NextOf("state");
        EXPECT_EQ(state["vfos"][0]["frequency"], 14074000);
        EXPECT_EQ(state["choices"]["modes"][3], "CW 500");
        EXPECT_TRUE(Eventually([&] { return backend_.SMeterInterests() == 1; }));

        GiveReading(120.5, 1000);
        const json reading = client.NextOf("smeter");
        EXPECT_DOUBLE_EQ(reading["reading"].get<double>(), 120.5);
        // A reading alone does not send the whole state again.
        GiveReading(60, 2000);
        EXPECT_DOUBLE_EQ(client.Next()["reading"].get<double>(), 60);
        client.Socket().close(websocket::close_code::normal);
    }
    EXPECT_TRUE(Eventually([&] { return backend_.SMeterInterests() == 0; }));
    EXPECT_TRUE(Eventually([&] { return backend_.Subscribers() == 0; }));
}

TEST_F(ServerTest, AChangeReachesEveryOpenStream) {
    WebSocketClient first(client_, port_), second(client_, port_);
    ASSERT_EQ(first.Handshake("http://" + Self()), "");
    ASSERT_EQ(second.Handshake(""), "");
    first.NextOf("state");
    second.NextOf("state");
    EXPECT_EQ(SetFrequency(3573000).status, 200);
    EXPECT_EQ(first.NextOf("state")["vfos"][0]["frequency"], 3573000);
    EXPECT_EQ(second.NextOf("state")["vfos"][0]["frequency"], 3573000);
}

TEST_F(ServerTest, OverlongStreamMessageClosesTheStream) {
    WebSocketClient client(client_, port_);
    ASSERT_EQ(client.Handshake("http://" + Self()), "");
    client.NextOf("state");
    const std::string message(kMaxStreamMessageBytes + 1, 'x');
    beast::error_code error;
    client.Socket().write(asio::buffer(message), error);
    beast::flat_buffer buffer;
    while (!error)
        client.Socket().read(buffer, error);
    EXPECT_TRUE(Eventually([&] { return backend_.Subscribers() == 0; }));
}

} // namespace
} // namespace kovd::http
