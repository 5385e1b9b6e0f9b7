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

} // namespace
} // namespace kovd::http
