// The panel's PTT over its stream, with kovd's core over the fake driver
// behind the server and a CM108 line over the fake system: a
// stream keys for itself, and only its own end (the page closed, the
// connection dropped, the server stopping) releases what it keyed; a bad
// message is answered and the stream goes on.
#include "tests/kovd/http/server_fixture.h"
#include "tests/kovd/ptt/fake_system.h"
#include "tests/support/case_name.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/websocket_session.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

class StreamPttTest : public ServerTest {
protected:
    void ConfigureService(ServiceOptions &options) override {
        if (!WithLine()) return;
        std::string why;
        const ptt::LineSetting setting{ptt::LineKind::Cm108, "/dev/hidraw7", 3, false};
        options.transmit.line = ptt::TransmitLine::Open(setting, "", &why, {&system_, {}});
        ASSERT_NE(options.transmit.line, nullptr) << why;
    }
    virtual bool WithLine() const { return true; }

    std::unique_ptr<WebSocketClient> OpenStream() {
        auto client = std::make_unique<WebSocketClient>(client_, port_);
        EXPECT_EQ(client->Handshake("http://" + Self()), "");
        client->NextOf("state");
        return client;
    }

    static json Send(WebSocketClient &client, const std::string &message, bool text = true) {
        client.Socket().text(text);
        client.Socket().write(asio::buffer(message));
        return client.NextOf("ptt");
    }

    bool Keyed() { return Snapshot().transmit.keyed; }

    ptt::FakeSystem system_;
};

class StreamWithoutLineTest : public StreamPttTest {
protected:
    bool WithLine() const override { return false; }
};

TEST_F(StreamPttTest, AStreamKeysForItselfAndOnlyItsOwnEndReleases) {
    auto keying = OpenStream();
    auto other = OpenStream();
    EXPECT_EQ(Send(*keying, R"({"ptt": true})")["ok"], true);
    const json keyed = Request("GET", "/api/state").Json();
    EXPECT_EQ(keyed["transmit"]["keyed"], true);
    EXPECT_EQ(keyed["transmit"]["line"], "cm108:/dev/hidraw7:3");
    ASSERT_EQ(Keys().size(), 1U);
    const uint64_t keyer = Keys()[0].second;
    EXPECT_NE(keyer, 0U);

    other->Socket().close(websocket::close_code::normal);
    // The other stream has left the core, and its going (which goes before
    // any later command) has been carried out.
    ASSERT_TRUE(Eventually([&] { return Subscribers() == 1; }));
    EXPECT_TRUE(Do(ReadSMeter{}).Ok());
    EXPECT_TRUE(Keyed()) << "another page's end released this page's transmission";

    // Dropped without a close frame, as a crashed page or a lost network.
    beast::get_lowest_layer(keying->Socket()).close();
    EXPECT_TRUE(Eventually([&] { return !Keyed(); }));
    EXPECT_EQ(Keys().size(), 2U) << "released once, for the keying stream";
}

TEST_F(StreamPttTest, ReleaseOnTheStreamAndAgainAtItsEnd) {
    auto client = OpenStream();
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    EXPECT_EQ(Send(*client, R"({"ptt": false})")["ok"], true);
    EXPECT_FALSE(Keyed());
    const auto keys = Keys();
    ASSERT_EQ(keys.size(), 2U);
    EXPECT_TRUE(keys[0].first);
    EXPECT_NE(keys[0].second, 0U);
    EXPECT_FALSE(keys[1].first);
}

TEST_F(StreamPttTest, AStreamKeyedWhenTheServerStopsIsReleased) {
    auto client = OpenStream();
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    OnLoop([&] { server_->Stop(); });
    EXPECT_TRUE(Eventually([&] { return !Keyed(); }));
}

TEST_F(StreamWithoutLineTest, WithoutALineAKeyIsRefusedWithTheReason) {
    auto client = OpenStream();
    const json answer = Send(*client, R"({"ptt": true})");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_NE(answer.value("error", "").find("no PTT line"), std::string::npos) << answer;
    EXPECT_FALSE(Keyed());
}

TEST_F(StreamPttTest, BadMessagesAreAnsweredAndTheStreamGoesOn) {
    auto client = OpenStream();
    const char *const bad[] = {
        "", "ptt", "[true]", "{}", "null", R"({"ptt": "yes"})", R"({"ptt": 2})",
        // Only a JSON boolean keys.
        R"({"ptt": 1})", R"({"ptt": "true"})", R"({"ptt": 1.0})", R"({"ptt": null})",
        R"({"ptt": true, "vfo": "B"})", R"({"PTT": true})"};
    for (const char *message : bad) {
        const json answer = Send(*client, message);
        EXPECT_EQ(answer["ok"], false) << message;
        EXPECT_NE(answer.value("error", "").find("must be"), std::string::npos) << answer;
    }
    // A binary frame may hold what a text frame cannot.
    EXPECT_EQ(Send(*client, "{\"ptt\": tr\xff", false)["ok"], false);
    // Bytes after the object, past a NUL where the JSON parser would stop.
    using namespace std::string_literals;
    for (const std::string &trailing :
         {"{\"ptt\": true}\0"s, "{\"ptt\": true}\0{\"ptt\": 0}"s, "{\"ptt\": true} x"s}) {
        const json answer = Send(*client, trailing, false);
        EXPECT_EQ(answer["ok"], false) << Quoted(trailing);
    }
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    EXPECT_TRUE(Keyed());
}

// A page's close is answered with its own code when the code is valid, and
// with 1002 (a protocol error) when it is not; either way the stream's end
// releases what it keyed.
struct CloseCase {
    uint16_t sent;
    uint16_t answered;
};

class StreamCloseTest : public StreamPttTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(StreamCloseTest, AnswersTheCloseWithItsCodeOrAProtocolError) {
    const CloseCase &c = GetParam();
    auto client = OpenStream();
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    beast::error_code error;
    client->Socket().close(websocket::close_reason(c.sent), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(client->Socket().reason().code, c.answered);
    EXPECT_TRUE(Eventually([&] { return !Keyed(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StreamCloseTest,
    ::testing::Values(CloseCase{1000, 1000}, CloseCase{1001, 1001}, CloseCase{1011, 1011},
                      CloseCase{1013, 1013}, CloseCase{3000, 3000}, CloseCase{4999, 4999},
                      // Invalid: never sent, held for the protocol, or beyond the range.
                      CloseCase{999, 1002}, CloseCase{1004, 1002}, CloseCase{1005, 1002},
                      CloseCase{1006, 1002}, CloseCase{1015, 1002}, CloseCase{2999, 1002},
                      CloseCase{5000, 1002}, CloseCase{65535, 1002}),
    [](const ::testing::TestParamInfo<CloseCase> &row) {
        return testsupport::CaseName(row.index, "close " + std::to_string(row.param.sent));
    });

TEST(CloseCodeTest, TheValidCodesAreTheAssignedAndTheApplicationsOnes) {
    int valid = 0;
    for (uint32_t code = 0; code <= 65535; ++code)
        valid += CloseCodeValid(static_cast<uint16_t>(code)) ? 1 : 0;
    // 1000-1003, 1007-1013 and 3000-4999.
    EXPECT_EQ(valid, 4 + 7 + 2000);
    EXPECT_TRUE(CloseCodeValid(1007));
    EXPECT_FALSE(CloseCodeValid(1014));
    EXPECT_FALSE(CloseCodeValid(0));
}

} // namespace
} // namespace kovd::http
