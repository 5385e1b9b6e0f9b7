// The panel's server over real sockets, with kovd's core over the fake
// driver behind it: the
// Host and Origin rules, bad requests that leave the radio untouched, the
// bounds on every input, and the stream's state and S-meter messages.
#include "tests/kovd/http/server_fixture.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/websocket_session.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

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
    // The server's own address is put in here, because the table of cases is built before any
    // fixture has a server.
    if (std::string(c.origin) == "self")
        headers.emplace_back("Origin", "http://" + Self());
    else if (*c.origin)
        headers.emplace_back("Origin", c.origin);
    const Answer answer = SetFrequency(7074000, headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    const auto &frames = Frames();
    // A request let through must reach the radio as one frame with the asked value; a refused one
    // leaves no frame and says why in JSON.
    if (c.status == 200) {
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].value, 7074000);
    } else {
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(answer.Json().value("ok", true), false);
        EXPECT_FALSE(answer.Json().value("error", "").empty());
    }
}

// An origin must match in full: the same host on port 1 is foreign, and so is null, which browsers
// send for pages with no origin of their own. Adding a port to a foreign host name does not help
// it either: a page whose name was pointed at this machine still carries that name in Host.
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

// Reading is guarded by Host just as changing is; the last request shows that the server's own
// name still gets through.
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
    // Sent as a plain request first, so that the status itself can be read.
    EXPECT_EQ(Request("GET", "/api/stream", "", foreign).status, 403);
    WebSocketClient client(client_, port_);
    // The host begins with localhost, so a check of the beginning alone would let it in. Handshake
    // returns an error text, empty on success.
    EXPECT_FALSE(client.Handshake("http://localhost.attacker.example").empty());
    // A refused upgrade must leave neither a subscription nor an S-meter interest behind.
    EXPECT_EQ(Subscribers(), 0);
    EXPECT_EQ(SMeterInterests(), 0);
}

// ---- Bad requests -----------------------------------------------------------

struct BadCase {
    const char *name;
    const char *target;
    // A std::string, unlike its neighbours, because the oversized body is built from
    // kMaxBodyBytes.
    std::string body;
    int status;
    const char *errorPart;
};

class BadRequestTest : public ServerTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadRequestTest, AnswersWithAClearMessageAndSendsNothing) {
    const BadCase &c = GetParam();
    // The server's own origin is sent so that the origin rule passes and the answer comes from the
    // check under test.
    const Answer answer = Request("POST", c.target, c.body, {{"Origin", "http://" + Self()}});
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.Json().value("error", "").find(c.errorPart), std::string::npos) << answer.body;
    EXPECT_TRUE(Frames().empty());
    // The server goes on.
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

// Several cases sit one step past a limit: mode 12 where 0 to 11 exist, channel 90 where 89 is the
// last, clarifier -10000 where -9999 is the lowest. The large body is spaces, ten bytes over
// kMaxBodyBytes, and must be refused for its size with 413, not as bad JSON with 400.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BadRequestTest,
    ::testing::Values(
        BadCase{"MalformedJson", "/api/set", "{\"item\": \"frequency\", \"value\": 7", 400,
                "not valid JSON"},
        BadCase{"UnknownItem", "/api/set", R"({"item":"squelch","value":3})", 400, "unknown item"},
        BadCase{"FrequencyOutOfRange", "/api/set", R"({"item":"frequency","value":31000000})", 400,
                "outside what the radio tunes: 0.1 to 29.99999 MHz"},
        BadCase{"ClarifierOutOfRange", "/api/set", R"({"item":"clarifier","value":-10000})", 400,
                "outside"},
        BadCase{"ModeOutOfRange", "/api/set", R"({"item":"mode","value":12})", 400, "0 to 11"},
        BadCase{"ChannelOutOfRange", "/api/memory/90", "", 400, "0 to 89"},
        BadCase{"BodyTooLarge", "/api/set", std::string(kMaxBodyBytes + 10, ' '), 413,
                "longer than"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ServerTest, OversizedHeaderIsRefused) {
    // One 9000-byte header value is enough to pass the limit, and HTTP's status for that is 431.
    const Answer answer = Request("GET", "/api/state", "", {{"X-Filler", std::string(9000, 'x')}});
    EXPECT_EQ(answer.status, 431);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

TEST_F(ServerTest, GarbageClosesThatConnectionOnly) {
    tcp::socket socket = Connect();
    const std::string garbage = "\x01\x02\xff\xfe garbage\r\n\r\n";
    asio::write(socket, asio::buffer(garbage));
    char byte;
    // The loop below ends only on an error such as end of stream, so a server that kept the
    // connection open would hang the test here.
    beast::error_code error;
    // Whatever the server answers, it then closes this connection.
    while (!error)
        socket.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
}

// The worker's refusal, past every check before the queue: a recall of a
// channel the radio holds nothing in.
TEST_F(ServerTest, ARadioFailureIsPassedOnWithItsMessage) {
    const Answer answer = Request("POST", "/api/memory/60/recall");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.Json().value("error", ""), "memory channel 60 is empty");
    EXPECT_TRUE(Frames().empty());
}

// While the line is lost (and every reopen fails), a change is refused
// with 503 and the core's sentence, the one every door gives.
TEST_F(ServerTest, ALostLineIsAnswered503WithTheCoresSentence) {
    // Reopening is made to fail before the line drops; in the other order a quick reopen could
    // bring the line back.
    driver_->opensToFail = 1000000;
    driver_->lineUp = false;
    // Waits until the core has noticed the loss, or the change might still be accepted.
    ASSERT_TRUE(Eventually([&] { return Snapshot().valuesStale; }));
    const Answer answer = SetFrequency(7074000);
    EXPECT_EQ(answer.status, 503);
    // Lost, or between two tries at reopening it.
    const std::string error = answer.Json().value("error", "");
    EXPECT_TRUE(error == "the radio is not ready: the line to the radio is lost" ||
                error == "the radio is not ready: the line to the radio is being opened again")
        << error;
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ServerTest, AtTheLimitTheLongestIdleConnectionMakesRoom) {
    std::vector<tcp::socket> idle;
    for (size_t i = 0; i < kConnectionLimit; ++i)
        idle.push_back(Connect());
    // One more client is served, and the connection idle longest is closed.
    EXPECT_EQ(Request("GET", "/api/state").status, 200);
    char byte;
    beast::error_code error;
    // Read only after the request above, which forces the oldest connection out; before it,
    // nothing would end this blocking read.
    idle.front().read_some(asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset)
        << error.message();
    idle.clear();
    // The server notices the closed sockets in its own time, hence the retries.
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
            // For an import from "./api.js" the mark is 8 characters long, so start falls on the a
            // and the name runs to the closing quote: api.js, requested as /api.js.
            const size_t start = at + mark.size();
            const std::string name =
                answer.body.substr(start, answer.body.find('"', start) - start);
            EXPECT_EQ(Request("GET", "/" + name).status, 200) << name << ", imported by " << asset;
        }
    }
    // Nothing is fetched from outside the machine.
    for (const char *asset : {"/", "/panel.js", "/panel.css", "/frequency_input.js", "/api.js",
                              "/tuning.js", "/controls.js", "/memories.js", "/smeter.js"}) {
        // A plain text search, so an address in a script's comment or an XML namespace would fail
        // it too.
        const std::string body = Request("GET", asset).body;
        EXPECT_EQ(body.find("http://"), std::string::npos) << asset;
        EXPECT_EQ(body.find("https://"), std::string::npos) << asset;
    }
    EXPECT_EQ(Request("GET", "/nothing.js").status, 404);
}

TEST_F(ServerTest, StreamSendsTheStateThenReadingsAndPollsOnlyWhileOpen) {
    EXPECT_EQ(SMeterInterests(), 0);
    {
        WebSocketClient client(client_, port_);
        ASSERT_EQ(client.Handshake("http://" + Self()), "");
        const json state = client.NextOf("state");
        EXPECT_EQ(state["vfos"][0]["frequency"], 14074000);
        EXPECT_EQ(state["choices"]["modes"][3], "CW 500");
        EXPECT_TRUE(Eventually([&] { return SMeterInterests() == 1; }));
        // The stream's watching reads the meter once at once (then not for
        // the fixture's hour).
        ASSERT_TRUE(Eventually([&] { return Snapshot().smeter.valid; }));

        GiveReading(120.5);
        // 120.5 has an exact binary form, so the loop below can compare with !=; is_object() ends
        // it should NextOf return anything but a message object.
        json reading = client.NextOf("smeter");
        // The first read's message may come first.
        while (reading.is_object() && reading["reading"].get<double>() != 120.5)
            reading = client.NextOf("smeter");
        EXPECT_DOUBLE_EQ(reading["reading"].get<double>(), 120.5);
        // A reading alone does not send the whole state again.
        GiveReading(60);
        // Next(), not NextOf(), takes whatever comes first: a state message here would have no
        // reading and fail the test.
        EXPECT_DOUBLE_EQ(client.Next()["reading"].get<double>(), 60);
        client.Socket().close(websocket::close_code::normal);
    }
    // The client is closed and gone by here, but the server lets go of its handles later, so both
    // counts are polled down to zero.
    EXPECT_TRUE(Eventually([&] { return SMeterInterests() == 0; }));
    EXPECT_TRUE(Eventually([&] { return Subscribers() == 0; }));
}

TEST_F(ServerTest, AChangeReachesEveryOpenStream) {
    WebSocketClient first(client_, port_), second(client_, port_);
    ASSERT_EQ(first.Handshake("http://" + Self()), "");
    ASSERT_EQ(second.Handshake(""), "");
    // Each stream opens with the state from before the change. It must be taken off first, or the
    // NextOf calls below would return the old frequency.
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
    // One byte over, so the test fails if the limit is even slightly looser than the constant.
    const std::string message(kMaxStreamMessageBytes + 1, 'x');
    beast::error_code error;
    client.Socket().write(asio::buffer(message), error);
    beast::flat_buffer buffer;
    // Messages already on their way may be read first; the loop goes on until the close shows up
    // as an error. If the write has failed already, it is skipped.
    while (!error)
        client.Socket().read(buffer, error);
    EXPECT_TRUE(Eventually([&] { return Subscribers() == 0; }));
}

} // namespace
} // namespace kovd::http
