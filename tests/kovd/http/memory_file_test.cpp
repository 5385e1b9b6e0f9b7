// The panel's memory file over real sockets, with a fake radio behind it:
// the channels downloaded as CSV, an upload stored channel by channel with
// the channels that did not take named, a bad file refused whole, and the
// memory reads as the link allows them.
#include "tests/kovd/http/server_fixture.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/memory_csv.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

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
    EXPECT_EQ(upload.Json(),
              (json{{"ok", true}, {"stored", 2}, {"empty", 1}, {"failed", json::array()}}));
    const std::vector<PanelCommand> commands = backend_.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].channel, 7) << "in the file's order";
    EXPECT_EQ(commands[1].channel, 3);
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
    ASSERT_EQ(upload.status, 200) << upload.body;
    const json expected = {
        {"ok", false},
        {"stored", 0},
        {"empty", 0},
        {"failed",
         json::array({json{{"channel", 4}, {"error", "the line to the radio is lost"}},
                      json{{"channel", 5}, {"error", "the line to the radio is lost"}}})}};
    EXPECT_EQ(upload.Json(), expected);
}

TEST_F(ServerTest, BadMemoryFileIsRefusedBeforeAnyChannelIsWritten) {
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
    EXPECT_TRUE(backend_.Commands().empty());
}

// The memory reads follow the link as the state's VFO values do: none
// before the radio's values are first read, then the values with the
// state's stale mark; a radio that keeps none says so.
TEST_F(ServerTest, MemoryReadsFollowTheLink) {
    struct Case {
        const char *name;
        std::function<void(PanelSnapshot &)> edit;
        int status;
        bool stale;
    };
    const Case cases[] = {
        {"ready", [](PanelSnapshot &) {}, 200, false},
        {"first download",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Downloading;
             s.vfos.clear();
             s.memories.clear();
         },
         503, false},
        {"no answer before the first download",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::NoAnswer;
             s.vfos.clear();
             s.memories.clear();
         },
         503, false},
        {"lost",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Lost;
             s.valuesStale = true;
         },
         200, true},
        {"reopening after a loss",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Downloading;
             s.valuesStale = true;
         },
         200, true},
        {"a radio without channels", [](PanelSnapshot &s) { s = Ft736Snapshot(); }, 400, false},
    };
    const PanelSnapshot ready = backend_.Snapshot();
    for (const Case &c : cases) {
        OnLoop([&] {
            backend_.Change([&](PanelSnapshot &s) {
                s = ready;
                c.edit(s);
            });
        });
        const Answer one = Request("GET", "/api/memory/3");
        const Answer all = Request("GET", "/api/memory");
        const Answer csv = Request("GET", "/api/memory.csv");
        EXPECT_EQ(one.status, c.status) << c.name << ": " << one.body;
        EXPECT_EQ(all.status, c.status) << c.name << ": " << all.body;
        EXPECT_EQ(csv.status, c.status) << c.name << ": " << csv.body;
        if (c.status != 200) {
            const std::string why =
                c.status == 503 ? "the radio is not ready" : "this radio keeps no memory channels";
            for (const Answer *answer : {&one, &all, &csv})
                EXPECT_NE(answer->body.find(why), std::string::npos) << c.name << answer->body;
            continue;
        }
        EXPECT_EQ(one.Json().value("stale", !c.stale), c.stale) << c.name << ": " << one.body;
        EXPECT_EQ(one.Json().value("frequency", 0), ready.memories[3].frequency) << c.name;
        ASSERT_EQ(all.Json().size(), ready.memories.size()) << c.name;
        for (const json &channel : all.Json())
            EXPECT_EQ(channel.value("stale", !c.stale), c.stale) << c.name;
        EXPECT_EQ(csv.body.rfind("# stale: ", 0) == 0, c.stale) << c.name << ": " << csv.body;
        EXPECT_NE(csv.body.find(kMemoryCsvHeader), std::string::npos) << c.name;
    }
}

// A file downloaded while the values were stale reads back: its first line
// is a comment.
TEST(MemoryCsvStaleTest, AStaleFileReadsBack) {
    PanelSnapshot state = Ft990Snapshot();
    state.valuesStale = true;
    const MemoryCsvParse parse = ParseMemoryCsv(FormatMemoryCsv(state));
    EXPECT_EQ(parse.error, "");
    EXPECT_EQ(parse.channels.size(), state.memories.size());
}

} // namespace
} // namespace kovd::http
