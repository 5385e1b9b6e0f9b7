// The panel's PTT over its stream, with a fake radio behind the server: a
// stream keys for itself, and only its own end (the page closed, the
// connection dropped, the server stopping) releases what it keyed; a bad
// message is answered and the stream goes on.
#include "tests/kovd/http/server_fixture.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

class StreamPttTest : public ServerTest {
protected:
    void GiveLine() {
        OnLoop(
            [&] { backend_.Change([](PanelSnapshot &s) { s.transmit.line = "rts:/dev/ttyS1"; }); });
    }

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

    // The PTT commands the radio was given, as (on, client) pairs.
    std::vector<std::pair<bool, uint64_t>> PttCommands() const {
        std::vector<std::pair<bool, uint64_t>> out;
        for (const PanelCommand &command : backend_.Commands())
            if (command.kind == PanelCommand::Kind::SetPtt)
                out.emplace_back(command.value != 0, command.client);
        return out;
    }

    bool Keyed() const { return backend_.Snapshot().transmit.keyed; }
};

TEST_F(StreamPttTest, AStreamKeysForItselfAndOnlyItsOwnEndReleases) {
    GiveLine();
    auto keying = OpenStream();
    auto other = OpenStream();
    EXPECT_EQ(Send(*keying, R"({"ptt": true})")["ok"], true);
    const json keyed = Request("GET", "/api/state").Json();
    EXPECT_EQ(keyed["transmit"]["keyed"], true);
    EXPECT_EQ(keyed["transmit"]["line"], "rts:/dev/ttyS1");
    ASSERT_EQ(PttCommands().size(), 1U);
    const uint64_t keyer = PttCommands()[0].second;
    EXPECT_NE(keyer, 0U);

    other->Socket().close(websocket::close_code::normal);
    ASSERT_TRUE(Eventually([&] { return backend_.ClientsLeft().size() == 1; }));
    EXPECT_NE(backend_.ClientsLeft()[0], keyer);
    EXPECT_TRUE(Keyed()) << "another page's end released this page's transmission";

    // Dropped without a close frame, as a crashed page or a lost network.
    beast::get_lowest_layer(keying->Socket()).close();
    EXPECT_TRUE(Eventually([&] { return !Keyed(); }));
    EXPECT_EQ(backend_.ClientsLeft().back(), keyer);
}

TEST_F(StreamPttTest, ReleaseOnTheStreamAndAgainAtItsEnd) {
    GiveLine();
    auto client = OpenStream();
    EXPECT_EQ(Send(*client, R"({"ptt": 1})")["ok"], true);
    EXPECT_EQ(Send(*client, R"({"ptt": false})")["ok"], true);
    EXPECT_FALSE(Keyed());
    const std::vector<std::pair<bool, uint64_t>> expected = {{true, PttCommands()[0].second},
                                                             {false, PttCommands()[0].second}};
    EXPECT_EQ(PttCommands(), expected);
}

TEST_F(StreamPttTest, AStreamKeyedWhenTheServerStopsIsReleased) {
    GiveLine();
    auto client = OpenStream();
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    OnLoop([&] { server_->Stop(); });
    EXPECT_TRUE(Eventually([&] { return !Keyed(); }));
}

TEST_F(StreamPttTest, WithoutALineAKeyIsRefusedWithTheReason) {
    auto client = OpenStream();
    const json answer = Send(*client, R"({"ptt": true})");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_NE(answer.value("error", "").find("no PTT line"), std::string::npos) << answer;
    EXPECT_FALSE(Keyed());
}

TEST_F(StreamPttTest, BadMessagesAreAnsweredAndTheStreamGoesOn) {
    GiveLine();
    auto client = OpenStream();
    const char *const bad[] = {"",
                               "ptt",
                               "[true]",
                               "{}",
                               "null",
                               R"({"ptt": "yes"})",
                               R"({"ptt": 2})",
                               R"({"ptt": null})",
                               R"({"ptt": true, "vfo": "B"})",
                               R"({"PTT": true})"};
    for (const char *message : bad) {
        const json answer = Send(*client, message);
        EXPECT_EQ(answer["ok"], false) << message;
        EXPECT_NE(answer.value("error", "").find("must be"), std::string::npos) << answer;
    }
    // A binary frame may hold what a text frame cannot.
    EXPECT_EQ(Send(*client, "{\"ptt\": tr\xff", false)["ok"], false);
    EXPECT_TRUE(PttCommands().empty());
    EXPECT_EQ(Send(*client, R"({"ptt": true})")["ok"], true);
    EXPECT_TRUE(Keyed());
}

} // namespace
} // namespace kovd::http
