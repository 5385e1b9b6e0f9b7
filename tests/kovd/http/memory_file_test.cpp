// The panel's memory file over real sockets, with a fake radio behind it:
// the channels downloaded as CSV, an upload stored channel by channel with
// the channels that did not take named, and a bad file refused whole.
#include "tests/kovd/http/server_fixture.h"
#include "tools/kovd/http/api_request.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

// Sends the memory file through the HTTP interface and compares the answers with what the fake
// radio recorded. An upload is first checked as a whole, then written as one command per channel
// in the file's order. A bad file therefore gives 400 and no command, while a radio that fails
// during the writing gives 200 with the failed channels listed.
TEST_F(ServerTest, MemoryFileDownloadsAndUploadsThroughTheRadio) {
    const Answer download = Request("GET", "/api/memory.csv");
    ASSERT_EQ(download.status, 200) << download.body;
    EXPECT_EQ(
        download.body.substr(0, 64).find("num,freq,mode,filter,rit\n0,3573000,LSB,2.4 kHz,0\n"), 0u)
        << download.body;

    const Answer upload = Request("POST", "/api/memory.csv",
                                  "num,freq,mode,filter,rit\n"
                                  "7,14195000,USB,2.0 kHz,-500\n"
                                  "3,7074000,lsb,500 Hz,0\n"
                                  "9,0,LSB,2.4 kHz,0\n");
    ASSERT_EQ(upload.status, 200) << upload.body;
    // Channel 9 is given at 0 Hz, so it counts as empty and sends no command: three rows, two
    // stored.
    EXPECT_EQ(upload.Json(),
              (json{{"ok", true}, {"stored", 2}, {"empty", 1}, {"failed", json::array()}}));
    const std::vector<PanelCommand> commands = backend_.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].channel, 7) << "in the file's order";
    EXPECT_EQ(commands[1].channel, 3);
    // The names have become indexes: USB is mode 1 and "2.0 kHz" filter 1. Below, "lsb" is mode 0
    // in either case and "500 Hz" filter 2.
    EXPECT_EQ(backend_.Snapshot().memories[7], (PanelChannel{14195000, 1, 1, -500, false, false}));
    EXPECT_EQ(backend_.Snapshot().memories[3], (PanelChannel{7074000, 0, 2, 0, false, false}));
    // The download reads what was stored.
    EXPECT_NE(Request("GET", "/api/memory.csv").body.find("\n7,14195000,USB,2.0 kHz,-500\n"),
              std::string::npos);
}

TEST_F(ServerTest, MemoryUploadNamesEveryChannelThatDidNotTake) {
    OnLoop([this] { backend_.FailWith({false, 503, "the line to the radio is lost"}); });
    const Answer upload =
        Request("POST", "/api/memory.csv", "num,freq,mode\n4,7000000,LSB\n5,7100000,LSB\n");
    // The file was good, so the status stays 200; a client must look at "ok" and "failed" to learn
    // that nothing was stored.
    ASSERT_EQ(upload.status, 200) << upload.body;
    const json expected = {
        {"ok", false},
        {"stored", 0},
        {"empty", 0},
        {"failed",
         json::array({json{{"channel", 4}, {"error", "the line to the radio is lost"}},
                      json{{"channel", 5}, {"error", "the line to the radio is lost"}}})}};
    // Channel 5 is listed too, so the first failure does not end the upload.
    EXPECT_EQ(upload.Json(), expected);
}

TEST_F(ServerTest, BadMemoryFileIsRefusedBeforeAnyChannelIsWritten) {
    // The first two files start with a good row for channel 1, which must not be written either.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"num,freq,mode\n1,7000000,LSB\n2,7000000,SSB\n", "line 3: no mode named 'SSB'"},
        {"num,freq,mode\n1,7000000,LSB\n\x7f\x01\n", "line 3: a control character"},
        {"num,freq,mode\n", "the file names no channel"},
        {"freq,mode\n",
         "line 1: the header has no 'num' column (expected num,freq,mode,filter,rit)"},
    };
    for (const auto &[body, error] : cases) {
        const Answer answer = Request("POST", "/api/memory.csv", body);
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_EQ(answer.Json().value("error", ""), error) << body;
    }
    EXPECT_EQ(Request("POST", "/api/memory.csv", std::string(kMaxBodyBytes + 1, 'x')).status, 413);
    EXPECT_EQ(Request("PUT", "/api/memory.csv", "num,freq,mode\n").status, 405);
    // One check at the end covers each upload above, the 413 and 405 ones included.
    EXPECT_TRUE(backend_.Commands().empty());
}

} // namespace
} // namespace kovd::http
