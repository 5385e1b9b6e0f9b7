// The panel's memory reads and stores against radiosim: the channels follow
// the link as the VFOs do (none served before the first download, marked
// stale once the line is lost), and a store holds what the radio holds, or
// is refused.
#include <csignal>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::GetFromPanel;
using testsupport::PanelAnswer;
using testsupport::PostToPanel;
using testsupport::RadioChannel;

const std::string kSeed = "vfo a frequency 14195000 mode 1 filter 0 clarifier 0 switch-a 1\n"
                          "memory 5 frequency 10136000 mode 3 filter 2 clarifier -300\n";

const char *const kMemoryReads[] = {"/api/memory/5", "/api/memory", "/api/memory.csv"};

json StateOf(int panelPort) {
    return json::parse(GetFromPanel(panelPort, "/api/state").body, nullptr, false);
}

class PanelMemoryTest : public KovdTest {};

// A radio that never answers holds kovd in its first download: nothing is
// known of the channels, so every read is 503 (not "this radio keeps no
// memory channels"), as a store is.
TEST_F(PanelMemoryTest, BeforeTheFirstDownloadEveryMemoryReadIsNotReady) {
    ASSERT_TRUE(StartRadio("ft990", {"--pace-step-ms", "0", "--silent"}, kSeed));
    kovd_ = std::make_unique<KovdProcess>(std::vector<std::string>{"--module", "kov_ft99",
                                                                   "--device", Radio().Device(),
                                                                   "--http", "127.0.0.1:0"},
                                          KovdProcess::Until::Listening);
    ASSERT_TRUE(Kovd().Started()) << Kovd().Log();
    const int panel = Kovd().PanelPort();
    for (const char *path : kMemoryReads) {
        const PanelAnswer answer = GetFromPanel(panel, path);
        EXPECT_EQ(answer.status, 503) << path << ": " << answer.body;
        EXPECT_NE(answer.body.find("the radio is not ready"), std::string::npos) << answer.body;
    }
    EXPECT_EQ(PostToPanel(panel, "/api/memory/5", "{}").status, 503);
    // Judged by what kovd itself says: the radio's values were never read.
    const json state = StateOf(panel);
    ASSERT_TRUE(state.is_object());
    EXPECT_NE(state["link"]["phase"], "ready");
    EXPECT_TRUE(state["vfos"].empty()) << state.dump();
}

// The line hangs up: the channels read from before are served marked stale
// (rigctld refuses them with -6), and a store is refused until the radio is
// read again.
TEST(PanelMemoryLostLineTest, ChannelsFromBeforeALostLineAreMarkedStale) {
    const testsupport::TempFolder directory("kovd-lost");
    ASSERT_TRUE(directory.Made());
    const std::string link = directory.PathOf("radio");
    testsupport::RadioSimProcess radio("ft990",
                                       std::vector<std::string>{"--pace-step-ms", "0", "--link",
                                                                link, "--hangup-after-frames", "6"},
                                       kSeed);
    ASSERT_TRUE(radio.Started()) << radio.StartError();
    KovdProcess kovd({"--module", "kov_ft99", "--device", link, "--http", "127.0.0.1:0"});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    const int panel = kovd.PanelPort();

    const json fresh = json::parse(GetFromPanel(panel, "/api/memory/5").body, nullptr, false);
    EXPECT_EQ(fresh.value("frequency", 0), 10136000) << fresh.dump();
    EXPECT_EQ(fresh.value("stale", true), false) << fresh.dump();

    // Opening sent 4 frames; two sets make the radio hang up.
    const std::string set = R"({"item":"frequency","value":7074000})";
    EXPECT_EQ(PostToPanel(panel, "/api/set", set).status, 200);
    PostToPanel(panel, "/api/set", set);
    EXPECT_EQ(radio.Finish(), 0);
    // Generous: the machine is loaded; kovd looks every 0.2 s.
    for (int i = 0; i < 100 && StateOf(panel)["link"].value("stale", false) != true; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(StateOf(panel)["link"].value("stale", false), true) << kovd.Log();

    const PanelAnswer one = GetFromPanel(panel, "/api/memory/5");
    EXPECT_EQ(one.status, 200) << one.body;
    const json channel = json::parse(one.body, nullptr, false);
    EXPECT_EQ(channel.value("frequency", 0), 10136000) << one.body;
    EXPECT_EQ(channel.value("stale", false), true) << one.body;
    const json all = json::parse(GetFromPanel(panel, "/api/memory").body, nullptr, false);
    ASSERT_TRUE(all.is_array() && all.size() == 90) << all.dump().substr(0, 200);
    for (const json &each : all)
        EXPECT_EQ(each.value("stale", false), true);
    const PanelAnswer csv = GetFromPanel(panel, "/api/memory.csv");
    EXPECT_EQ(csv.status, 200) << csv.body;
    EXPECT_EQ(csv.body.rfind("# stale: ", 0), 0u) << csv.body.substr(0, 120);
    EXPECT_NE(csv.body.find("\n5,10136000,"), std::string::npos);

    EXPECT_EQ(PostToPanel(panel, "/api/memory/5", "{}").status, 503);
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("h 5"), "RPRT -6\n");
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
}

// The driver cannot set the clarifier's switches: a store keeps the VFO's.
// Asked for as the VFO has them, they are stored; asked for otherwise, the
// store is refused and the radio left alone.
TEST_F(PanelMemoryTest, AStoreTakesTheVfosSwitchesOrIsRefused) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine, kSeed));
    ASSERT_TRUE(StartKovd("kov_ft99", {"--http", "127.0.0.1:0"}));
    const int panel = Kovd().PanelPort();
    const PanelAnswer refused = PostToPanel(
        panel, "/api/memory/12", R"({"frequency":14074000,"mode":"USB","switchA":false})");
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("cannot set the clarifier's switches"), std::string::npos)
        << refused.body;
    EXPECT_NE(refused.body.find("its switch A is on"), std::string::npos) << refused.body;
    const PanelAnswer switchB = PostToPanel(panel, "/api/memory/13", R"({"switchB":true})");
    EXPECT_EQ(switchB.status, 400) << switchB.body;

    const PanelAnswer stored = PostToPanel(panel, "/api/memory/14",
                                           R"({"frequency":14074000,"mode":"USB","switchA":true})");
    EXPECT_EQ(stored.status, 200) << stored.body;
    const json read = json::parse(GetFromPanel(panel, "/api/memory/14").body, nullptr, false);
    EXPECT_EQ(read.value("switchA", false), true) << read.dump();

    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Radio().Finish(), 0);
    const testsupport::RadioState held = Radio().State();
    EXPECT_EQ(held.Memory(12), RadioChannel{});
    EXPECT_EQ(held.Memory(13), RadioChannel{});
    EXPECT_EQ(held.Memory(14), (RadioChannel{14074000, 1, 0, 0, 1, 0}));
}

} // namespace
} // namespace kovdtest
