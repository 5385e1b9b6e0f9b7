// A memory recall means one thing through either door: the same channel
// recalled through rigctld's G TO_VFO and through the panel's API leaves
// radiosim in the same state, and an empty channel is refused by both.
#include <csignal>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

const std::string kSeed = "vfo a frequency 14195000 mode 1 filter 0 clarifier 0\n"
                          "vfo b frequency 7050000 mode 0 filter 1 clarifier 0\n"
                          "memory 5 frequency 10136000 mode 3 filter 2 clarifier -300 switch-a 1\n";
constexpr int kFullChannel = 5;
constexpr int kEmptyChannel = 7;

enum class Door { Rigctld, Panel };

struct Recall {
    bool accepted = false;
    std::string refusal;    // what the door said instead
    std::string radioState; // radiosim's state file once kovd has closed the port
    testsupport::RadioChannel vfoA;
};

class MemoryRecallTest : public KovdTest {
protected:
    // A fresh radio from the seed, kovd with its panel, the recall through
    // `door`, then kovd stopped so that the radio has taken every frame.
    Recall RecallThrough(Door door, int channel) {
        Recall recall;
        EXPECT_TRUE(StartRadio("ft990", kQuickLine, kSeed));
        EXPECT_TRUE(StartKovd("kov_ft99", {"--http", "127.0.0.1:0"}));
        if (HasFailure()) return recall;
        if (door == Door::Rigctld) {
            LineClient client(Port());
            EXPECT_EQ(client.Ask("E " + std::to_string(channel)), "RPRT 0\n");
            recall.refusal = client.Ask("G TO_VFO");
            recall.accepted = recall.refusal == "RPRT 0\n";
        } else {
            EXPECT_NE(Kovd().PanelPort(), 0);
            const testsupport::PanelAnswer answer = testsupport::PostToPanel(
                Kovd().PanelPort(), "/api/memory/" + std::to_string(channel) + "/recall", "");
            recall.accepted = answer.status == 200;
            recall.refusal = std::to_string(answer.status) + " " + answer.body;
        }
        EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
        EXPECT_EQ(Radio().Finish(), 0);
        recall.radioState = Radio().State().Text();
        recall.vfoA = Radio().State().Vfo('a');
        return recall;
    }
};

// The clarifier comes with the channel (the offset, not its switches,
// which the driver cannot set).
TEST_F(MemoryRecallTest, BothDoorsLeaveTheRadioInTheSameState) {
    const Recall rigctld = RecallThrough(Door::Rigctld, kFullChannel);
    const Recall panel = RecallThrough(Door::Panel, kFullChannel);
    EXPECT_TRUE(rigctld.accepted) << rigctld.refusal;
    EXPECT_TRUE(panel.accepted) << panel.refusal;
    EXPECT_EQ(rigctld.vfoA, (testsupport::RadioChannel{10136000, 3, 2, -300, 0, 0}));
    EXPECT_EQ(rigctld.radioState, panel.radioState);
}

TEST_F(MemoryRecallTest, BothDoorsRefuseAnEmptyChannelAndLeaveTheRadioAlone) {
    const Recall rigctld = RecallThrough(Door::Rigctld, kEmptyChannel);
    const Recall panel = RecallThrough(Door::Panel, kEmptyChannel);
    EXPECT_EQ(rigctld.refusal, "RPRT -1\n");
    EXPECT_FALSE(panel.accepted);
    EXPECT_EQ(panel.refusal.rfind("400 ", 0), 0u) << panel.refusal;
    EXPECT_NE(panel.refusal.find("memory channel 7 is empty"), std::string::npos) << panel.refusal;
    EXPECT_EQ(rigctld.vfoA, (testsupport::RadioChannel{14195000, 1, 0, 0, 0, 0}));
    EXPECT_EQ(rigctld.radioState, panel.radioState);
}

} // namespace
} // namespace kovdtest
