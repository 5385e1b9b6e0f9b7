// The panel's memory file over real sockets, with kovd's core over the fake
// driver behind it:
// the channels downloaded as CSV, an upload stored channel by channel with
// the channels that did not take named, a bad file refused whole, and the
// memory reads as the link allows them.
#include "tests/kovd/http/radio_states.h"
#include "tests/kovd/http/server_fixture.h"
#include "tests/support/case_name.h"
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
    const std::vector<int> stored = Changed(ChangeKind::Memory);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], 7) << "in the file's order";
    EXPECT_EQ(stored[1], 3);
    EXPECT_EQ(Snapshot().memories[7], (Channel{14195000, 1, 1, -500, false, false}));
    EXPECT_EQ(Snapshot().memories[3], (Channel{7074000, 0, 2, 0, false, false}));
    // The download reads what was stored.
    EXPECT_NE(Request("GET", "/api/memory.csv").body.find("\n7,14195000,USB,2.0 kHz,-500\n"),
              std::string::npos);
}

// The file is well formed and every value fits, but the core refuses each
// store: VFO B is current, which the radio (on VFO A) does not store from.
TEST_F(ServerTest, MemoryUploadNamesEveryChannelThatDidNotTake) {
    ASSERT_TRUE(Do(SelectVfo{1}).Ok());
    const std::string refusal =
        "the radio takes sets only on the VFO it has selected itself, VFO A (kovd --radio-vfo); "
        "VFO B is as the last status download read it and cannot be set here: select VFO A "
        "first";
    const Answer upload =
        Request("POST", "/api/memory.csv", "num,freq,mode\n4,7000000,LSB\n5,7100000,LSB\n");
    ASSERT_EQ(upload.status, 200) << upload.body;
    const json expected = {{"ok", false},
                           {"stored", 0},
                           {"empty", 0},
                           {"failed", json::array({json{{"channel", 4}, {"error", refusal}},
                                                   json{{"channel", 5}, {"error", refusal}}})}};
    EXPECT_EQ(upload.Json(), expected);
    EXPECT_TRUE(Changed(ChangeKind::Memory).empty());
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
    EXPECT_TRUE(Changed(ChangeKind::Memory).empty());
    EXPECT_TRUE(Frames().empty());
}

// The memory reads follow the link as the state's VFO values do: none
// before the radio's values are first read, then the values with the
// state's stale mark; a radio that keeps none says so. Each case is the
// core brought there over the fake driver.
enum class LineAfter { Kept, Lost, LostThenNoAnswer };

struct LinkCase {
    const char *name;
    fake::FakeDriver::Radio radio;
    std::function<void(fake::FakeDriver &)> configure;
    LinkPhase settled; // the phase the core reaches first
    LineAfter after;
    int status;
    bool stale;
};

class MemoryReadTest : public ServerTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    fake::FakeDriver::Radio RadioModel() const override { return GetParam().radio; }
    void Configure(fake::FakeDriver &driver) override {
        if (GetParam().configure) GetParam().configure(driver);
    }
    bool Settled(const RadioState &state) const override {
        return state.phase == GetParam().settled;
    }
    void AfterStart() override {
        if (GetParam().after == LineAfter::Kept) return;
        // No reopen takes while the line is gone.
        driver_->opensToFail = 1000000;
        driver_->lineUp = false;
        ASSERT_TRUE(Eventually([&] { return Snapshot().valuesStale; }));
        if (GetParam().after != LineAfter::LostThenNoAnswer) return;
        // Back, with a download no FT-990 gives.
        driver_->downloads.assign(100000, fake::DownloadKind::Garbled);
        driver_->opensToFail = 0;
        driver_->lineUp = true;
        ASSERT_TRUE(Eventually([&] { return Snapshot().phase == LinkPhase::NoAnswer; }));
    }
};

TEST_P(MemoryReadTest, MemoryReadsFollowTheLink) {
    const LinkCase &c = GetParam();
    const RadioState ready = Snapshot();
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
        return;
    }
    EXPECT_EQ(one.Json().value("stale", !c.stale), c.stale) << c.name << ": " << one.body;
    EXPECT_EQ(one.Json().value("frequency", 0), ready.memories[3].frequency) << c.name;
    ASSERT_EQ(all.Json().size(), ready.memories.size()) << c.name;
    for (const json &channel : all.Json())
        EXPECT_EQ(channel.value("stale", !c.stale), c.stale) << c.name;
    EXPECT_EQ(csv.body.rfind("# stale: ", 0) == 0, c.stale) << c.name << ": " << csv.body;
    EXPECT_NE(csv.body.find(kMemoryCsvHeader), std::string::npos) << c.name;
}

using Radio = fake::FakeDriver::Radio;

INSTANTIATE_TEST_SUITE_P(
    Links, MemoryReadTest,
    ::testing::Values(
        LinkCase{"ready", Radio::Ft990, {}, LinkPhase::Ready, LineAfter::Kept, 200, false},
        LinkCase{"the first open failed", Radio::Ft990,
                 [](fake::FakeDriver &driver) { driver.opensToFail = 1000000; }, LinkPhase::Lost,
                 LineAfter::Kept, 503, false},
        LinkCase{"the first download not believed", Radio::Ft990,
                 [](fake::FakeDriver &driver) {
                     driver.downloads.assign(100000, fake::DownloadKind::Garbled);
                 },
                 LinkPhase::NoAnswer, LineAfter::Kept, 503, false},
        LinkCase{"lost", Radio::Ft990, {}, LinkPhase::Ready, LineAfter::Lost, 200, true},
        LinkCase{"no answer after a loss",
                 Radio::Ft990,
                 {},
                 LinkPhase::Ready,
                 LineAfter::LostThenNoAnswer,
                 200,
                 true},
        LinkCase{"a radio without channels",
                 Radio::Ft736,
                 {},
                 LinkPhase::Ready,
                 LineAfter::Kept,
                 400,
                 false}),
    [](const ::testing::TestParamInfo<LinkCase> &row) {
        return testsupport::CaseName(row.index, row.param.name);
    });

// A file downloaded while the values were stale reads back: its first line
// is a comment.
TEST(MemoryCsvStaleTest, AStaleFileReadsBack) {
    RadioState state = Ft990State();
    state.valuesStale = true;
    const MemoryCsvParse parse = ParseMemoryCsv(FormatMemoryCsv(state));
    EXPECT_EQ(parse.error, "");
    EXPECT_EQ(parse.channels.size(), state.memories.size());
}

} // namespace
} // namespace kovd::http
