// Who gets in at the panel's door over real sockets: requests whose headers
// say two things, and the goodbye streams get when the server shuts down.
#include <ostream>
#include <string>

#include "tests/kovd/http/server_fixture.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

struct HeaderCase {
    const char *name;
    std::string headers; // after the request line and this server's Host
    int status;
};

void PrintTo(const HeaderCase &c, std::ostream *out) { *out << c.name; }

class TwofoldHeaderTest : public ServerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TwofoldHeaderTest, IsRefusedAndTheRadioUntouched) {
    const HeaderCase &c = GetParam();
    const std::string body = R"({"item":"frequency","value":7074000})";
    std::string headers = c.headers;
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"$SELF", Self()},
                                      {"$LENGTH", std::to_string(body.size())}})
        for (size_t at = headers.find(mark); at != std::string::npos; at = headers.find(mark))
            headers.replace(at, mark.size(), value);
    const Answer answer =
        RawRequest("POST /api/set HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n" + body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (c.status == 200) {
        ASSERT_EQ(backend_.Commands().size(), 1u);
        EXPECT_EQ(backend_.Commands()[0].value, 7074000);
    } else {
        EXPECT_TRUE(backend_.Commands().empty());
    }
    // The server goes on.
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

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
    first.NextOf("state");
    second.NextOf("state");
    bool done = false;
    OnLoop([&] { server_->Shutdown([&] { done = true; }); });
    for (WebSocketClient *client : {&first, &second}) {
        beast::flat_buffer buffer;
        beast::error_code error;
        while (!error)
            client->Socket().read(buffer, error);
        EXPECT_EQ(error, websocket::error::closed) << error.message();
        EXPECT_EQ(client->Socket().reason().code, websocket::close_code::going_away);
    }
    // The server reports it is done.
    EXPECT_TRUE(Eventually([&] {
        bool now = false;
        OnLoop([&] { now = done; });
        return now;
    }));
}

} // namespace
} // namespace kovd::http
