// Who gets in at the panel's door over real sockets: requests whose headers
// say two things, and the goodbye streams get when the server shuts down.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/kovd/http/server_fixture.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

// One request's headers as text. $SELF and $LENGTH are filled in by the test body, because the
// cases are built before the fixture has a server and a port.
struct HeaderCase {
    const char *name;
    std::string headers; // after the request line and this server's Host
    int status;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside HeaderCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const HeaderCase &c, std::ostream *out) { *out << c.name; }

class TwofoldHeaderTest : public ServerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TwofoldHeaderTest, IsRefusedAndTheRadioUntouched) {
    const HeaderCase &c = GetParam();
    const std::string body = R"({"item":"frequency","value":7074000})";
    std::string headers = c.headers;
    // Each mark is replaced until none is left, which ends because no value contains a mark. The
    // body is 36 bytes, so "$LENGTH, $LENGTH" becomes "36, 36".
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"$SELF", Self()},
                                      {"$LENGTH", std::to_string(body.size())}})
        for (size_t at = headers.find(mark); at != std::string::npos; at = headers.find(mark))
            headers.replace(at, mark.size(), value);
    // Sent as raw text so that repeated headers reach the server exactly as the case wrote them.
    // Each case's headers end in a line break, so Connection starts its own line.
    const Answer answer =
        RawRequest("POST /api/set HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n" + body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (c.status == 200) {
        // The accepted request must reach the driver as exactly one frame; this shows that the
        // body itself is good and that the other cases fail on their headers alone.
        ASSERT_EQ(Frames().size(), 1u);
        EXPECT_EQ(Frames()[0].value, 7074000);
    } else {
        EXPECT_TRUE(Frames().empty());
    }
    // The server goes on.
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

// OneOfEach is the control. Repeats are refused even when both values agree, and the foreign Host
// is tried in both places, so a check of only the first or only the last would be caught. The
// names become test name suffixes, so they hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Requests, TwofoldHeaderTest,
    ::testing::Values(
        HeaderCase{"OneOfEach",
                   "Host: $SELF\r\nOrigin: http://$SELF\r\nContent-Length: $LENGTH\r\n", 200},
        HeaderCase{"TwoEqualHosts", "Host: $SELF\r\nHost: $SELF\r\nContent-Length: $LENGTH\r\n",
                   400},
        HeaderCase{"SecondHostForeign",
                   "Host: $SELF\r\nHost: attacker.example\r\nContent-Length: $LENGTH\r\n", 400},
        HeaderCase{"FirstHostForeign",
                   "Host: attacker.example\r\nHost: $SELF\r\nContent-Length: $LENGTH\r\n", 400},
        HeaderCase{"TwoEqualLengths",
                   "Host: $SELF\r\nContent-Length: $LENGTH\r\nContent-Length: $LENGTH\r\n", 400},
        HeaderCase{"LengthListed", "Host: $SELF\r\nContent-Length: $LENGTH, $LENGTH\r\n", 400},
        HeaderCase{"ConflictingLengths",
                   "Host: $SELF\r\nContent-Length: $LENGTH\r\nContent-Length: 2\r\n", 400},
        HeaderCase{"TwoEqualOrigins",
                   "Host: $SELF\r\nOrigin: http://$SELF\r\nOrigin: http://$SELF\r\n"
                   "Content-Length: $LENGTH\r\n",
                   400},
        HeaderCase{"ForeignOriginSecond",
                   "Host: $SELF\r\nOrigin: http://$SELF\r\nOrigin: http://attacker.example\r\n"
                   "Content-Length: $LENGTH\r\n",
                   400}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ServerTest, ShutdownSaysGoingAwayToEveryStream) {
    WebSocketClient first(client_, port_), second(client_, port_);
    ASSERT_EQ(first.Handshake("http://" + Self()), "");
    ASSERT_EQ(second.Handshake(""), "");
    // Waiting for the first state on both streams makes sure they are being served before the
    // shutdown starts.
    first.NextOf("state");
    second.NextOf("state");
    bool done = false;
    // The callback keeps a reference to the local done, so the test waits for it at the end before
    // returning.
    OnLoop([&] { server_->Shutdown([&] { done = true; }); });
    for (WebSocketClient *client : {&first, &second}) {
        beast::flat_buffer buffer;
        beast::error_code error;
        // Messages still queued are read past; the loop ends at the close, after which reason()
        // holds the server's code.
        while (!error)
            client->Socket().read(buffer, error);
        EXPECT_EQ(error, websocket::error::closed) << error.message();
        EXPECT_EQ(client->Socket().reason().code, websocket::close_code::going_away);
    }
    // The server reports it is done.
    EXPECT_TRUE(Eventually([&] {
        // done is read on the loop, where it is also written, so the two accesses cannot race.
        bool now = false;
        OnLoop([&] { now = done; });
        return now;
    }));
}

// ---- Slots ----------------------------------------------------------------

// The server's own limits, as kovd runs it.
class SlotTest : public ServerTest {
protected:
    // Limits not set here keep their defaults, which is why the tests can take them from a fresh
    // ServerOptions.
    ServerOptions Options() const override {
        ServerOptions options;
        options.port = 0;
        // Only a request begun and left unfinished is cut.
        options.idleSeconds = 600;
        options.requestSeconds = 2;
        return options;
    }

    // Reads and drops whatever the server still sends until the connection ends. A reset counts as
    // well as an orderly end, since closing a socket with unread input can produce one.
    static bool ClosedByServer(tcp::socket &socket) {
        char byte;
        beast::error_code error;
        while (!error)
            socket.read_some(asio::buffer(&byte, 1), error);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }
};

TEST_F(SlotTest, FullStreamsLeaveRoomForPagesCallsAndANewStream) {
    const size_t limit = ServerOptions().maxStreams;
    std::vector<std::unique_ptr<WebSocketClient>> streams;
    for (size_t i = 0; i < limit; ++i) {
        streams.push_back(std::make_unique<WebSocketClient>(client_, port_));
        ASSERT_EQ(streams.back()->Handshake(""), "") << "stream " << i;
        // Each stream has its first state before the next one connects, so streams.front() is
        // certain to be the oldest.
        streams.back()->NextOf("state");
    }
    EXPECT_EQ(Request("GET", "/").status, 200);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
    EXPECT_EQ(SetFrequency(3573000).status, 200);
    // A new page's stream is let in; the oldest stream makes room.
    WebSocketClient latest(client_, port_);
    ASSERT_EQ(latest.Handshake(""), "");
    // The new stream's first state already carries the frequency set while the streams were full.
    EXPECT_EQ(latest.NextOf("state")["vfos"][0]["frequency"], 3573000);
    beast::flat_buffer buffer;
    beast::error_code error;
    while (!error)
        streams.front()->Socket().read(buffer, error);
    // One stream came in and one went out, so the count is back at the limit.
    EXPECT_EQ(Subscribers(), static_cast<int>(limit)) << error.message();
}

TEST_F(SlotTest, TrickledRequestsDoNotKeepANewClientOut) {
    // Six more than the server holds, so the later ones and the whole requests below need places
    // that unfinished requests occupy.
    const size_t trickling = ServerOptions().maxConnections + 6;
    std::vector<tcp::socket> slow;
    for (size_t i = 0; i < trickling; ++i) {
        slow.push_back(Connect());
        asio::write(slow.back(), asio::buffer(std::string("GET /api/state HTTP/1.1\r\nHo")));
    }
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
    EXPECT_EQ(Request("GET", "/").status, 200);
    // Each half-sent request is dropped, by a newer client or by its deadline
    // (the idle limit is far away).
    for (tcp::socket &socket : slow)
        EXPECT_TRUE(ClosedByServer(socket));
}

TEST_F(SlotTest, AHalfSentRequestIsDroppedWhileAnIdleOneStays) {
    tcp::socket half = Connect();
    tcp::socket idle = Connect();
    asio::write(half, asio::buffer(std::string("GET /api/state HTTP/1.1\r\nHost: ")));
    // Waiting here also takes the idle connection past the 2 second request limit, well short of
    // its own 600.
    EXPECT_TRUE(ClosedByServer(half));
    // The idle connection, which sent nothing, is still served.
    bhttp::request<bhttp::string_body> request{bhttp::verb::get, "/api/state", 11};
    request.set(bhttp::field::host, Self());
    bhttp::write(idle, request);
    EXPECT_EQ(ReadAnswer(idle).status, 200);
}

} // namespace
} // namespace kovd::http
