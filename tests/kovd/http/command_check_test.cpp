// A parsed request held to the radio's choices and bounds: the command it
// becomes, or the refusal with its status and a telling message.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/kovd/http/fake_backend.h"
#include "tests/support/case_name.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/command_check.h"

namespace kovd::http {
namespace {

using Command = PanelCommand::Kind;

struct CommandCase {
    const char *target;
    const char *body;
    bool ft736;
    Command kind;
    int64_t value;
    const char *errorPart; // "" when accepted
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, ChecksAgainstTheRadiosChoicesAndBounds) {
    const CommandCase &c = GetParam();
    const PanelSnapshot state = c.ft736 ? testing::Ft736Snapshot() : testing::Ft990Snapshot();
    const ApiParse parse = ParseApiRequest("POST", c.target, c.body);
    ASSERT_TRUE(parse.request) << parse.error;
    const CommandCheck check = ToCommand(*parse.request, state);
    if (*c.errorPart == '\0') {
        ASSERT_TRUE(check.command) << check.error;
        EXPECT_EQ(check.command->kind, c.kind);
        EXPECT_EQ(check.command->value, c.value);
    } else {
        EXPECT_FALSE(check.command);
        EXPECT_EQ(check.status, 400);
        EXPECT_NE(check.error.find(c.errorPart), std::string::npos) << check.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(
        CommandCase{"/api/set", R"({"item":"frequency","value":100000})", false,
                    Command::SetFrequency, 100000, ""},
        // The FT-990 tunes 100 kHz to 30 MHz, its top step 29.99999 MHz.
        CommandCase{"/api/set", R"({"item":"frequency","value":29999999})", false,
                    Command::SetFrequency, 29999990, ""},
        CommandCase{"/api/set", R"({"item":"frequency","value":30000000})", false,
                    Command::SetFrequency, 0, "outside what the radio tunes: 0.1 to 29.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":99999})", false,
                    Command::SetFrequency, 0, "outside what the radio tunes: 0.1 to 29.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":30000001})", false,
                    Command::SetFrequency, 0, "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":-5})", false, Command::SetFrequency,
                    0, "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":145000000})", true,
                    Command::SetFrequency, 145000000, ""},
        // The FT-736R tunes only within its band modules.
        CommandCase{"/api/set", R"({"item":"frequency","value":100000000})", true,
                    Command::SetFrequency, 0,
                    "outside what the radio tunes: 50 to 53.99999, 144 to 147.99999, 220 to "
                    "224.99999, 430 to 449.99999, 1240 to 1299.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":449999999})", true,
                    Command::SetFrequency, 449999990, ""},
        // Below the radios' 10 Hz step the digit is dropped, as the radio drops it.
        CommandCase{"/api/set", R"({"item":"frequency","value":7074055})", false,
                    Command::SetFrequency, 7074050, ""},
        CommandCase{"/api/set", R"({"item":"frequency","value":145000009})", true,
                    Command::SetFrequency, 145000000, ""},
        CommandCase{"/api/set", R"({"item":"mode","value":"cw500"})", false, Command::SetMode, 3,
                    ""},
        CommandCase{"/api/set", R"x({"item":"mode","value":"RTTY(USB)"})x", false, Command::SetMode,
                    9, ""},
        CommandCase{"/api/set", R"({"item":"mode","value":11})", false, Command::SetMode, 11, ""},
        CommandCase{"/api/set", R"({"item":"mode","value":12})", false, Command::SetMode, 0,
                    "0 to 11, not 12"},
        CommandCase{"/api/set", R"({"item":"mode","value":"SSTV"})", false, Command::SetMode, 0,
                    "unknown mode 'SSTV'"},
        CommandCase{"/api/set", R"({"item":"filter","value":"500 Hz"})", false, Command::SetFilter,
                    2, ""},
        CommandCase{"/api/set", R"({"item":"filter","value":4})", false, Command::SetFilter, 0,
                    "0 to 3"},
        CommandCase{"/api/set", R"({"item":"filter","value":0})", true, Command::SetFilter, 0,
                    "no filter"},
        CommandCase{"/api/set", R"({"item":"clarifier","value":-9999})", false,
                    Command::SetClarifier, -9999, ""},
        CommandCase{"/api/set", R"({"item":"clarifier","value":10000})", false,
                    Command::SetClarifier, 0, "outside -9999 to 9999"},
        CommandCase{"/api/set", R"({"item":"clarifier","value":0})", true, Command::SetClarifier, 0,
                    "no clarifier"},
        CommandCase{"/api/vfo", R"({"vfo":"B"})", false, Command::SelectVfo, 1, ""},
        CommandCase{"/api/vfo", R"({"vfo":"vfo a"})", false, Command::SelectVfo, 0, ""},
        CommandCase{"/api/vfo", R"({"vfo":1})", false, Command::SelectVfo, 1, ""},
        CommandCase{"/api/vfo", R"({"vfo":2})", false, Command::SelectVfo, 0, "0 to 1"},
        CommandCase{"/api/vfo", R"({"vfo":"C"})", false, Command::SelectVfo, 0, "unknown VFO"},
        CommandCase{"/api/vfo", R"({"vfo":1})", true, Command::SelectVfo, 0, "one VFO"},
        CommandCase{"/api/memory/89/recall", "", false, Command::MemoryRecall, 0, ""},
        CommandCase{"/api/memory/90/recall", "", false, Command::MemoryRecall, 0, "0 to 89"},
        CommandCase{"/api/memory/0", "", true, Command::MemoryWrite, 0, "no memory channels"},
        CommandCase{"/api/memory/3", R"({"frequency":50})", false, Command::MemoryWrite, 0,
                    "outside"},
        CommandCase{"/api/memory/3", R"({"mode":"XX"})", false, Command::MemoryWrite, 0,
                    "unknown mode"},
        CommandCase{"/api/refresh", "", true, Command::Refresh, 0, ""}),
    [](const ::testing::TestParamInfo<CommandCase> &row) {
        return testsupport::CaseName(row.index, std::string(row.param.ft736 ? "Ft736 " : "Ft990 ") +
                                                    row.param.target + " " + row.param.body);
    });

// While the radio is not ready a command is refused with 503 and why,
// never judged against bounds it has not given yet; a refresh is always
// taken, and a refresh under way keeps the values current.
TEST(CommandTest, ARadioThatIsNotReadyGets503) {
    struct Case {
        const char *name;
        std::function<void(PanelSnapshot &)> edit;
        const char *why; // "" when commands are taken
    };
    const Case cases[] = {
        {"the first download under way",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Downloading;
             s.vfos.clear();
             s.memories.clear();
             s.frequencyLow = s.frequencyHigh = 0;
         },
         "the radio is not ready: the radio's status is being read for the first time"},
        {"the first open under way",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Opening;
             s.vfos.clear();
         },
         "the radio is not ready: the radio's status is being read for the first time"},
        {"the line lost",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Lost;
             s.valuesStale = true;
         },
         "the radio is not ready: the line to the radio is lost"},
        {"reopening after a loss",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::Downloading;
             s.valuesStale = true;
         },
         "the radio is not ready: the line to the radio is being opened again"},
        {"no answer",
         [](PanelSnapshot &s) {
             s.phase = LinkPhase::NoAnswer;
             s.valuesStale = true;
         },
         "the radio is not ready: no answer from the radio"},
        {"closed", [](PanelSnapshot &s) { s.phase = LinkPhase::Closed; },
         "the radio is not ready: the link to the radio is closed"},
        {"a refresh under way", [](PanelSnapshot &s) { s.phase = LinkPhase::Downloading; }, ""},
    };
    const std::pair<const char *, const char *> requests[] = {
        {"/api/set", R"({"item":"frequency","value":14074000})"},
        {"/api/set", R"({"item":"mode","value":"USB"})"},
        {"/api/vfo", R"({"vfo":"B"})"},
        {"/api/memory/5", ""},
        {"/api/memory/1/recall", ""},
    };
    for (const Case &c : cases) {
        PanelSnapshot state = testing::Ft990Snapshot();
        c.edit(state);
        for (const auto &[target, body] : requests) {
            SCOPED_TRACE(std::string(c.name) + ": " + target + " " + body);
            const ApiParse parse = ParseApiRequest("POST", target, body);
            ASSERT_TRUE(parse.request) << parse.error;
            const CommandCheck check = ToCommand(*parse.request, state);
            if (*c.why == '\0') {
                EXPECT_TRUE(check.command) << check.error;
                continue;
            }
            EXPECT_FALSE(check.command);
            EXPECT_EQ(check.status, 503);
            EXPECT_EQ(check.error, c.why);
        }
        const ApiParse refresh = ParseApiRequest("POST", "/api/refresh", "");
        ASSERT_TRUE(refresh.request);
        const CommandCheck check = ToCommand(*refresh.request, state);
        ASSERT_TRUE(check.command) << c.name << ": " << check.error;
        EXPECT_EQ(check.command->kind, Command::Refresh) << c.name;
    }
}

TEST(CommandTest, StoreTakesTheCurrentVfoWithGivenFieldsReplaced) {
    PanelSnapshot state = testing::Ft990Snapshot();
    state.currentVfo = 1; // VFO B: 7040000, CW 2.4k, 500 Hz, -120, switch A on
    auto check = [&](const char *body) {
        const ApiParse parse = ParseApiRequest("POST", "/api/memory/7", body);
        EXPECT_TRUE(parse.request) << parse.error;
        const CommandCheck result = ToCommand(*parse.request, state);
        EXPECT_TRUE(result.command) << result.error;
        EXPECT_EQ(result.command->channel, 7);
        return result.command->values;
    };
    EXPECT_EQ(check(""), state.vfos[1]);
    // The switches as the VFO has them: what the store will hold.
    const PanelChannel replaced =
        check(R"({"frequency":3573000,"mode":"LSB","switchA":true,"switchB":false})");
    EXPECT_EQ(replaced, (PanelChannel{3573000, 0, 2, -120, true, false}));
}

// The driver sets no clarifier switch, and a store keeps the VFO's: a
// switch asked for otherwise is refused, naming why, never taken and lost.
TEST(CommandTest, AStoreAskingForOtherSwitchesThanTheVfosIsRefused) {
    PanelSnapshot state = testing::Ft990Snapshot();
    state.currentVfo = 1; // switch A on, switch B off
    const std::pair<const char *, const char *> refused[] = {
        {R"({"switchA":false})", "its switch A is on"},
        {R"({"frequency":14074000,"mode":"USB","switchB":true})", "its switch B is off"},
        {R"({"switchA":true,"switchB":true})", "its switch B is off"},
    };
    for (const auto &[body, why] : refused) {
        const ApiParse parse = ParseApiRequest("POST", "/api/memory/12", body);
        ASSERT_TRUE(parse.request) << parse.error;
        const CommandCheck check = ToCommand(*parse.request, state);
        EXPECT_FALSE(check.command) << body;
        EXPECT_EQ(check.status, 400) << body;
        EXPECT_NE(check.error.find("cannot set the clarifier's switches"), std::string::npos)
            << check.error;
        EXPECT_NE(check.error.find(why), std::string::npos) << check.error;
    }
}

} // namespace
} // namespace kovd::http
