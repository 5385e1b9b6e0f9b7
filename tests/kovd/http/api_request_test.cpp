// The API's request parser and its checks against the radio's state: what
// is accepted, and every refusal with its status and a telling message.
#include <gtest/gtest.h>

#include "tests/kovd/http/fake_backend.h"
#include "tools/kovd/http/api_request.h"

namespace kovd::http {
namespace {

using Kind = ApiRequest::Kind;
using Command = PanelCommand::Kind;

struct ParseCase {
    const char *method;
    const char *target;
    const char *body;
    int status;
    const char *errorPart; // "" when accepted
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, AcceptsOrRefusesWithAReason) {
    const ParseCase &c = GetParam();
    const ApiParse parse = ParseApiRequest(c.method, c.target, c.body);
    if (c.status == 200) {
        EXPECT_TRUE(parse.request) << parse.error;
    } else {
        EXPECT_FALSE(parse.request);
        EXPECT_EQ(parse.status, c.status);
        EXPECT_NE(parse.error.find(c.errorPart), std::string::npos) << parse.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ParseTest,
    ::testing::Values(
        ParseCase{"GET", "/", "", 200, ""}, ParseCase{"GET", "/panel.js", "", 200, ""},
        ParseCase{"GET", "/api/state", "", 200, ""},
        ParseCase{"GET", "/api/state?x=1", "", 200, ""},
        ParseCase{"GET", "/api/memory/89", "", 200, ""},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":14074000})", 200, ""},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":14074000.0})", 200, ""},
        ParseCase{"POST", "/api/set", R"({"item":"mode","value":"USB"})", 200, ""},
        ParseCase{"POST", "/api/vfo", R"({"vfo":"B"})", 200, ""},
        ParseCase{"POST", "/api/memory/5", "", 200, ""},
        ParseCase{"POST", "/api/memory/5", R"({"frequency":7000000,"switchA":true})", 200, ""},
        ParseCase{"POST", "/api/memory/5/recall", "{}", 200, ""},
        ParseCase{"POST", "/api/refresh", "", 200, ""},
        // Malformed JSON and wrong shapes.
        ParseCase{"POST", "/api/set", "{\"item\":", 400, "not valid JSON"},
        ParseCase{"POST", "/api/set", "\xff\xfe", 400, "not valid JSON"},
        ParseCase{"POST", "/api/set", "[1,2]", 400, "JSON object"},
        ParseCase{"POST", "/api/set", R"({"value":1})", 400, "'item' is missing"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency"})", 400, "'value' is missing"},
        ParseCase{"POST", "/api/set", R"({"item":"power","value":5})", 400, "unknown item 'power'"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":1,"x":2})", 400,
                  "unknown field 'x'"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":"fast"})", 400,
                  "whole number of hertz"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":14074000.5})", 400,
                  "whole number"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":1e300})", 400, "whole number"},
        ParseCase{"POST", "/api/set", R"({"item":"frequency","value":18446744073709551615})", 400,
                  "whole number"},
        ParseCase{"POST", "/api/set", R"({"item":7,"value":1})", 400, "'item' must be a string"},
        ParseCase{"POST", "/api/vfo", R"({"vfo":null})", 400, "choice name or number"},
        ParseCase{"POST", "/api/memory/5", R"({"switchA":"yes"})", 400, "true or false"},
        ParseCase{"POST", "/api/memory/5/recall", R"({"x":1})", 400, "no fields"},
        ParseCase{"POST", "/api/refresh", R"({"now":true})", 400, "no fields"},
        // Routes and methods.
        ParseCase{"GET", "/api/set", "", 405, "takes POST"},
        ParseCase{"POST", "/api/state", "", 405, "read with GET"},
        ParseCase{"DELETE", "/index.html", "", 405, "GET"},
        ParseCase{"GET", "/api/nothing", "", 404, "no such API route"},
        ParseCase{"GET", "/api/memory/five", "", 404, "must be a number"},
        ParseCase{"POST", "/api/memory/5/erase", "", 404, "no such API route"},
        ParseCase{"GET", "/../etc/passwd", "", 404, "no such file"},
        ParseCase{"GET", "/.hidden", "", 404, "no such file"},
        ParseCase{"GET", "relative", "", 400, "path"}));

TEST(ParseTest, RefusesABodyOverTheLimitBeforeReadingIt) {
    const std::string body(kMaxBodyBytes + 1, ' ');
    const ApiParse parse = ParseApiRequest("POST", "/api/set", body);
    EXPECT_EQ(parse.status, 413);
}

TEST(ParseTest, NestedArraysUpToTheBodyLimitAreRefusedCleanly) {
    const std::string body =
        std::string(kMaxBodyBytes / 2, '[') + std::string(kMaxBodyBytes / 2, ']');
    const ApiParse parse = ParseApiRequest("POST", "/api/set", body);
    EXPECT_EQ(parse.status, 400);
}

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
        CommandCase{"/api/set", R"({"item":"frequency","value":30000000})", false,
                    Command::SetFrequency, 30000000, ""},
        CommandCase{"/api/set", R"({"item":"frequency","value":99999})", false,
                    Command::SetFrequency, 0, "outside the radio's range 100000 to 30000000"},
        CommandCase{"/api/set", R"({"item":"frequency","value":30000001})", false,
                    Command::SetFrequency, 0, "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":-5})", false, Command::SetFrequency,
                    0, "outside"},
        CommandCase{"/api/set", R"({"item":"frequency","value":145000000})", true,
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
        CommandCase{"/api/refresh", "", true, Command::Refresh, 0, ""}));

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
    const PanelChannel replaced = check(R"({"frequency":3573000,"mode":"LSB","switchA":false})");
    EXPECT_EQ(replaced, (PanelChannel{3573000, 0, 2, -120, false, false}));
}

} // namespace
} // namespace kovd::http
