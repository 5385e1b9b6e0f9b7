// A parsed request held to the radio's choices and bounds: the command the
// panel makes of it and the core's check of that command (command_rules.h,
// as RadioService::Submit holds it), or the refusal with its status and a
// telling message.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/kovd/http/radio_states.h"
#include "tests/support/case_name.h"
#include "tools/kovd/command_rules.h"
#include "tools/kovd/http/api_request.h"
#include "tools/kovd/http/command_check.h"

namespace kovd::http {
namespace {

// The command's alternative, as the table names it.
template <class T> size_t Is() { return kovd::Command(T{}).index(); }

// The value a command carries (0 for those that carry none).
int64_t ValueOf(const kovd::Command &command) {
    // A variant holds one alternative at a time, so the order of these tests does not matter.
    if (const auto *set = std::get_if<SetFrequency>(&command)) return set->hertz;
    if (const auto *set = std::get_if<SetMode>(&command)) return set->mode;
    if (const auto *set = std::get_if<SetFilter>(&command)) return set->filter;
    if (const auto *set = std::get_if<SetClarifier>(&command)) return set->offset;
    if (const auto *select = std::get_if<SelectVfo>(&command)) return select->vfo;
    // Memory writes, recalls and refreshes end here. Their rows in the table give 0, which says
    // nothing about the channel number.
    return 0;
}

// The panel's command, held to the core's rules as the core holds it when
// it is submitted: a refusal of either is the panel's answer.
CommandCheck Judged(const ApiRequest &request, const RadioState &state) {
    // The first of two stages: ToCommand resolves names and numbers against the state, and may
    // refuse with a status and message of its own.
    CommandCheck check = ToCommand(request, state);
    // The panel's refusal is passed on unchanged, and there is no command for the core to check.
    if (!check.command) return check;
    // Both an empty result and one that is Ok let the command stand; only a result that is present
    // and not Ok is a refusal.
    if (auto refusal = CheckCommand(*check.command, state); refusal && !refusal->Ok()) {
        // Callers tell a refusal by the missing command, so it has to go; setting status and error
        // alone would still look like acceptance.
        check.command.reset();
        check.status = HttpStatus(*refusal);
        check.error = refusal->message;
    }
    return check;
}

struct CommandCase {
    const char *target;
    const char *body;
    // Picks the radio whose state the request is judged against, since the same body can be right
    // for one and wrong for the other.
    bool ft736;
    // The index of the expected alternative, taken from Is so that it follows any reordering of
    // Command's alternatives. Neither this nor value is looked at in a row that expects a refusal.
    size_t kind;
    int64_t value;
    const char *errorPart; // "" when accepted
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

// Each row runs the full path from request text through ParseApiRequest and ToCommand to
// CheckCommand. The parser has to accept every row, so the refusals in this table come from the
// later stages, which know the radio.
TEST_P(CommandTest, ChecksAgainstTheRadiosChoicesAndBounds) {
    const CommandCase &c = GetParam();
    const RadioState state = c.ft736 ? testing::Ft736State() : testing::Ft990State();
    const ApiParse parse = ParseApiRequest("POST", c.target, c.body);
    ASSERT_TRUE(parse.request) << parse.error;
    const CommandCheck check = Judged(*parse.request, state);
    // Looks at the first character, because comparing the pointer with "" would compare addresses
    // and not text.
    if (*c.errorPart == '\0') {
        ASSERT_TRUE(check.command) << check.error;
        EXPECT_EQ(check.command->index(), c.kind);
        EXPECT_EQ(ValueOf(*check.command), c.value);
    } else {
        EXPECT_FALSE(check.command);
        // The same status for every refusal: the link is ready in both states, so what is wrong is
        // the request itself.
        EXPECT_EQ(check.status, 400);
        EXPECT_NE(check.error.find(c.errorPart), std::string::npos) << check.error;
    }
}

// Names are matched loosely, so "cw500" finds mode 3, and both "B" and "vfo a" find their VFO; a
// number is taken as the choice's position. Limits are tried on both sides: memory 89 passes and
// 90 does not, clarifier -9999 passes and 10000 does not. A feature the radio lacks is refused
// even for the value 0. The body with "RTTY(USB)" needs the raw string delimiter x, since its )"
// would otherwise end the literal early.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(
        CommandCase{"/api/set", R"({"item":"frequency","value":100000})", false, Is<SetFrequency>(),
                    100000, ""},
        // The FT-990 tunes 100 kHz to 30 MHz, its top step 29.99999 MHz.
        CommandCase{"/api/set", R"({"item":"frequency","value":29999999})", false,
                    Is<SetFrequency>(), 29999990, ""},
        CommandCase{"/api/set", R"({"item":"frequency","value":30000000})", false,
                    Is<SetFrequency>(), 0, "outside what the radio tunes: 0.1 to 29.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":99999})", false, Is<SetFrequency>(),
                    0, "outside what the radio tunes: 0.1 to 29.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":30000001})", false,
                    Is<SetFrequency>(), 0, "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":-5})", false, Is<SetFrequency>(), 0,
                    "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":145000000})", true,
                    Is<SetFrequency>(), 145000000, ""},
        // The FT-736R tunes only within its band modules.
        CommandCase{"/api/set", R"({"item":"frequency","value":100000000})", true,
                    Is<SetFrequency>(), 0,
                    "outside what the radio tunes: 50 to 53.99999, 144 to 147.99999, 220 to "
                    "224.99999, 430 to 449.99999, 1240 to 1299.99999 MHz"},
        CommandCase{"/api/set", R"({"item":"frequency","value":449999999})", true,
                    Is<SetFrequency>(), 449999990, ""},
        // Below the radios' 10 Hz step the digit is dropped, as the radio drops it.
        CommandCase{"/api/set", R"({"item":"frequency","value":7074055})", false,
                    Is<SetFrequency>(), 7074050, ""},
        CommandCase{"/api/set", R"({"item":"frequency","value":145000009})", true,
                    Is<SetFrequency>(), 145000000, ""},
        CommandCase{"/api/set", R"({"item":"mode","value":"cw500"})", false, Is<SetMode>(), 3, ""},
        CommandCase{"/api/set", R"x({"item":"mode","value":"RTTY(USB)"})x", false, Is<SetMode>(), 9,
                    ""},
        CommandCase{"/api/set", R"({"item":"mode","value":11})", false, Is<SetMode>(), 11, ""},
        CommandCase{"/api/set", R"({"item":"mode","value":12})", false, Is<SetMode>(), 0,
                    "0 to 11, not 12"},
        CommandCase{"/api/set", R"({"item":"mode","value":"SSTV"})", false, Is<SetMode>(), 0,
                    "unknown mode 'SSTV'"},
        CommandCase{"/api/set", R"({"item":"filter","value":"500 Hz"})", false, Is<SetFilter>(), 2,
                    ""},
        CommandCase{"/api/set", R"({"item":"filter","value":4})", false, Is<SetFilter>(), 0,
                    "0 to 3"},
        CommandCase{"/api/set", R"({"item":"filter","value":0})", true, Is<SetFilter>(), 0,
                    "no filter"},
        CommandCase{"/api/set", R"({"item":"clarifier","value":-9999})", false, Is<SetClarifier>(),
                    -9999, ""},
        CommandCase{"/api/set", R"({"item":"clarifier","value":10000})", false, Is<SetClarifier>(),
                    0, "outside -9999 to 9999"},
        CommandCase{"/api/set", R"({"item":"clarifier","value":0})", true, Is<SetClarifier>(), 0,
                    "no clarifier"},
        CommandCase{"/api/vfo", R"({"vfo":"B"})", false, Is<SelectVfo>(), 1, ""},
        CommandCase{"/api/vfo", R"({"vfo":"vfo a"})", false, Is<SelectVfo>(), 0, ""},
        CommandCase{"/api/vfo", R"({"vfo":1})", false, Is<SelectVfo>(), 1, ""},
        CommandCase{"/api/vfo", R"({"vfo":2})", false, Is<SelectVfo>(), 0, "0 to 1"},
        CommandCase{"/api/vfo", R"({"vfo":"C"})", false, Is<SelectVfo>(), 0, "unknown VFO"},
        CommandCase{"/api/vfo", R"({"vfo":1})", true, Is<SelectVfo>(), 0, "one VFO"},
        CommandCase{"/api/memory/89/recall", "", false, Is<MemoryRecall>(), 0, ""},
        CommandCase{"/api/memory/90/recall", "", false, Is<MemoryRecall>(), 0, "0 to 89"},
        CommandCase{"/api/memory/0", "", true, Is<MemoryWrite>(), 0, "no memory channels"},
        CommandCase{"/api/memory/3", R"({"frequency":50})", false, Is<MemoryWrite>(), 0, "outside"},
        CommandCase{"/api/memory/3", R"({"mode":"XX"})", false, Is<MemoryWrite>(), 0,
                    "unknown mode"},
        CommandCase{"/api/refresh", "", true, Is<Refresh>(), 0, ""}),
    [](const ::testing::TestParamInfo<CommandCase> &row) {
        // The radio and the body go into the name, so a failing test shows what was asked of which
        // radio.
        return testsupport::CaseName(row.index, std::string(row.param.ft736 ? "Ft736 " : "Ft990 ") +
                                                    row.param.target + " " + row.param.body);
    });

// While the radio is not ready a command is refused with 503 and why,
// never judged against bounds it has not given yet; a refresh is always
// taken, and a refresh under way keeps the values current.
TEST(CommandTest, ARadioThatIsNotReadyGets503) {
    struct Case {
        const char *name;
        // Changes a ready FT-990 state in place, so a case spells out only what differs from
        // ready.
        std::function<void(RadioState &)> edit;
        const char *why; // "" when commands are taken
    };
    // The phase alone does not decide the answer. Downloading occurs three times: without a record
    // it is the first read, with stale values it is a reopening, and with neither it is an
    // ordinary refresh during which commands are taken.
    const Case cases[] = {
        {"the first download under way",
         [](RadioState &s) {
             // The bounds are set to zero and the lists emptied as well. A check of 14074000
             // against such bounds could answer 400 for a frequency out of range, where 503 is
             // wanted.
             s.phase = LinkPhase::Downloading;
             s.haveRecord = false;
             s.vfos.clear();
             s.memories.clear();
             s.bounds.frequencyLow = s.bounds.frequencyHigh = 0;
         },
         "the radio is not ready: the radio's status is being read for the first time"},
        {"the first open under way",
         [](RadioState &s) {
             // With vfos empty, a store that looked up the current VFO before asking whether the
             // radio is ready would read past the end of the list.
             s.phase = LinkPhase::Opening;
             s.haveBounds = s.haveRecord = false;
             s.vfos.clear();
         },
         "the radio is not ready: the radio's status is being read for the first time"},
        {"the line lost",
         [](RadioState &s) {
             // The record and the bounds are kept here, so having values to judge by is not enough
             // to be ready.
             s.phase = LinkPhase::Lost;
             s.valuesStale = true;
         },
         "the radio is not ready: the line to the radio is lost"},
        {"reopening after a loss",
         [](RadioState &s) {
             // Differs from the accepted refresh at the end of the table only by valuesStale.
             s.phase = LinkPhase::Downloading;
             s.valuesStale = true;
         },
         "the radio is not ready: the line to the radio is being opened again"},
        {"no answer",
         [](RadioState &s) {
             s.phase = LinkPhase::NoAnswer;
             s.valuesStale = true;
         },
         "the radio is not ready: no answer from the radio"},
        {"closed", [](RadioState &s) { s.phase = LinkPhase::Closed; },
         "the radio is not ready: the link to the radio is closed"},
        {"a refresh under way", [](RadioState &s) { s.phase = LinkPhase::Downloading; }, ""},
    };
    // All five are valid for the FT-990, as the last case shows by accepting them, so a refusal
    // can only be due to the state of the link.
    const std::pair<const char *, const char *> requests[] = {
        {"/api/set", R"({"item":"frequency","value":14074000})"},
        {"/api/set", R"({"item":"mode","value":"USB"})"},
        {"/api/vfo", R"({"vfo":"B"})"},
        {"/api/memory/5", ""},
        {"/api/memory/1/recall", ""},
    };
    for (const Case &c : cases) {
        // A new state for each case, so that one edit does not carry over into the next.
        RadioState state = testing::Ft990State();
        c.edit(state);
        for (const auto &[target, body] : requests) {
            // The checks below run for every pair of case and request from the same lines; the
            // trace tells in a failure which pair it was.
            SCOPED_TRACE(std::string(c.name) + ": " + target + " " + body);
            const ApiParse parse = ParseApiRequest("POST", target, body);
            ASSERT_TRUE(parse.request) << parse.error;
            const CommandCheck check = Judged(*parse.request, state);
            if (*c.why == '\0') {
                EXPECT_TRUE(check.command) << check.error;
                // An accepted command has no refusal to compare, so the rest of the loop body is
                // skipped.
                continue;
            }
            EXPECT_FALSE(check.command);
            EXPECT_EQ(check.status, 503);
            // The whole message is compared here, not just a part of it as in the table above.
            EXPECT_EQ(check.error, c.why);
        }
        // Outside the loop over requests, as a refresh is tried once per state and must be taken
        // in all of them, even with the link closed.
        const ApiParse refresh = ParseApiRequest("POST", "/api/refresh", "");
        ASSERT_TRUE(refresh.request);
        // Calls ToCommand directly, so this covers the panel's step alone and not the core's
        // check.
        const CommandCheck check = ToCommand(*refresh.request, state);
        ASSERT_TRUE(check.command) << c.name << ": " << check.error;
        EXPECT_EQ(check.command->index(), Is<Refresh>()) << c.name;
    }
}

// A store without fields copies the current VFO, and each field given replaces just that part, so
// the command carries a complete channel either way.
TEST(CommandTest, StoreTakesTheCurrentVfoWithGivenFieldsReplaced) {
    RadioState state = testing::Ft990State();
    // VFO B, the radio's own: 7040000, CW 2.4k, 500 Hz, -120, switch A on.
    state.currentVfo = state.radioVfo = 1;
    auto check = [&](const char *body) {
        const ApiParse parse = ParseApiRequest("POST", "/api/memory/7", body);
        EXPECT_TRUE(parse.request) << parse.error;
        const CommandCheck result = Judged(*parse.request, state);
        EXPECT_TRUE(result.command) << result.error;
        // Throws if the command is of another kind, which gtest reports as a failure of this test.
        const auto &write = std::get<MemoryWrite>(*result.command);
        EXPECT_EQ(write.channel, 7);
        // A write that carried no values would come back as a default Channel, which differs from
        // VFO B and so fails the comparisons below.
        return write.values.value_or(Channel{});
    };
    EXPECT_EQ(check(""), state.vfos[1]);
    // The switches as the VFO has them: what the store will hold.
    const Channel replaced =
        check(R"({"frequency":3573000,"mode":"LSB","switchA":true,"switchB":false})");
    // 3573000 and mode 0, LSB, come from the body. Filter 2 and the offset -120 were not given and
    // come from VFO B.
    EXPECT_EQ(replaced, (Channel{3573000, 0, 2, -120, true, false}));
}

// The driver sets no clarifier switch, and a store keeps the VFO's: a
// switch asked for otherwise is refused, naming why, never taken and lost.
TEST(CommandTest, AStoreAskingForOtherSwitchesThanTheVfosIsRefused) {
    RadioState state = testing::Ft990State();
    // With one switch on and the other off, a change in either direction can be asked for: A off
    // in the first row, B on in the other two.
    state.currentVfo = state.radioVfo = 1; // switch A on, switch B off
    // In the second row the frequency and mode are fine by themselves, and still nothing of the
    // store is taken. In the third, switch A agrees with the VFO, so the message has to name
    // switch B.
    const std::pair<const char *, const char *> refused[] = {
        {R"({"switchA":false})", "its switch A is on"},
        {R"({"frequency":14074000,"mode":"USB","switchB":true})", "its switch B is off"},
        {R"({"switchA":true,"switchB":true})", "its switch B is off"},
    };
    for (const auto &[body, why] : refused) {
        const ApiParse parse = ParseApiRequest("POST", "/api/memory/12", body);
        // The parser knows nothing of the VFO's switches and accepts these bodies; the refusal
        // needs the state and comes from Judged.
        ASSERT_TRUE(parse.request) << parse.error;
        const CommandCheck check = Judged(*parse.request, state);
        EXPECT_FALSE(check.command) << body;
        EXPECT_EQ(check.status, 400) << body;
        EXPECT_NE(check.error.find("cannot set the clarifier's switches"), std::string::npos)
            << check.error;
        // Besides the general reason, the message must give the switch and its present setting, so
        // the user can see which field to leave out.
        EXPECT_NE(check.error.find(why), std::string::npos) << check.error;
    }
}

} // namespace
} // namespace kovd::http
