// The state as the panel's API and stream send it: the link phase in the
// core's own spelling, the one every door and the log use.
#include <gtest/gtest.h>

#include "tests/kovd/http/radio_states.h"
#include "tools/kovd/http/state_json.h"

namespace kovd::http {
namespace {

// Each test builds a RadioState from a ready-made one, changes the fields it is about and compares
// parts of what StateJson returns with literals. No server, loop or driver takes part, and no
// state is shared between the tests. The literals fix the wire form: a renamed key or another
// spelling fails here.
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
    RadioState state = testing::Ft990State();
    for (const PhaseCase &c : cases) {
        state.phase = c.phase;
        EXPECT_EQ(StateJson(state, {})["link"]["phase"], c.spelling);
        // Both the JSON and LinkPhaseName are held to one literal, so a spelling changed in only
        // one of them fails. STREQ compares the characters, not the pointers.
        EXPECT_STREQ(LinkPhaseName(c.phase), c.spelling);
    }
}

TEST(StateJsonTest, TheTransmitterIsSentWithTheState) {
    RadioState state = testing::Ft990State();
    // The whole object is compared, so an extra or missing key fails too. With no line the keys
    // are still sent, as "", false and 0.
    EXPECT_EQ(
        StateJson(state, {})["transmit"],
        nlohmann::json({{"line", ""}, {"keyed", false}, {"split", false}, {"txFrequency", 0}}));
    state.transmit.line = "cm108:/dev/hidraw0";
    state.transmit.keyed = state.transmit.split = true;
    state.transmit.txFrequency = 14076000;
    EXPECT_EQ(StateJson(state, {})["transmit"], nlohmann::json({{"line", "cm108:/dev/hidraw0"},
                                                                {"keyed", true},
                                                                {"split", true},
                                                                {"txFrequency", 14076000}}));
}

TEST(StateJsonTest, TheBandsAndTheRadiosOwnVfoAreSentForTheFrequencyField) {
    RadioState state = testing::Ft736State();
    const nlohmann::json bounds = StateJson(state, {})["bounds"];
    EXPECT_EQ(bounds["tuning"].size(), 5u);
    // Order counts: index 1 is the second band of the text below, where 147999990 Hz reads
    // 147.99999 MHz.
    EXPECT_EQ(bounds["tuning"][1], nlohmann::json({{"low", 144000000}, {"high", 147999990}}));
    EXPECT_EQ(bounds["tuningText"], "50 to 53.99999, 144 to 147.99999, 220 to 224.99999, 430 to "
                                    "449.99999, 1240 to 1299.99999 MHz");
    // This replaces the whole state, so radioVfo must be set after it.
    state = testing::Ft990State();
    state.radioVfo = 1;
    EXPECT_EQ(StateJson(state, {})["radioVfo"], 1);
    EXPECT_EQ(StateJson(state, {})["bounds"]["tuningText"], "0.1 to 29.99999 MHz");
}

} // namespace
} // namespace kovd::http
