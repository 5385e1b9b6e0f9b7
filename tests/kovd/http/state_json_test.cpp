// The state as the panel's API and stream send it: the link phase in the
// core's own spelling, the one every door and the log use.
#include <gtest/gtest.h>

#include "tests/kovd/http/fake_backend.h"
#include "tools/kovd/http/state_json.h"

namespace kovd::http {
namespace {

struct PhaseCase {
    LinkPhase phase;
    const char *spelling;
};

TEST(StateJsonTest, TheLinkPhaseIsSpeltAsTheCoreSpellsIt) {
    const PhaseCase cases[] = {
        {LinkPhase::Opening, "opening"},     {LinkPhase::Downloading, "downloading"},
        {LinkPhase::Ready, "ready"},         {LinkPhase::Lost, "lost"},
        {LinkPhase::Reopening, "reopening"}, {LinkPhase::Closed, "closed"},
    };
    PanelSnapshot state = testing::Ft990Snapshot();
    for (const PhaseCase &c : cases) {
        state.phase = c.phase;
        EXPECT_EQ(StateJson(state)["link"]["phase"], c.spelling);
        EXPECT_STREQ(LinkPhaseName(c.phase), c.spelling);
    }
}

TEST(StateJsonTest, TheTransmitterIsSentWithTheState) {
    PanelSnapshot state = testing::Ft990Snapshot();
    EXPECT_EQ(
        StateJson(state)["transmit"],
        nlohmann::json({{"line", ""}, {"keyed", false}, {"split", false}, {"txFrequency", 0}}));
    state.transmit = {"cm108:/dev/hidraw0", true, true, 14076000};
    EXPECT_EQ(StateJson(state)["transmit"], nlohmann::json({{"line", "cm108:/dev/hidraw0"},
                                                            {"keyed", true},
                                                            {"split", true},
                                                            {"txFrequency", 14076000}}));
}

} // namespace
} // namespace kovd::http
