// The API's request parser: what is accepted, and every refusal with its
// status and a telling message.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tools/kovd/http/api_request.h"

namespace kovd::http {
namespace {

struct ParseCase {
    const char *method;
    const char *target;
    const char *body;
    // 200 marks a row that must be accepted; only for the other rows is the number compared with
    // the parser's status.
    int status;
    const char *errorPart; // "" when accepted
};

// Empty, but needed to give TEST_P its parameter type.
class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// An accepted row only has to yield a request, whose contents are not looked at here. A refused
// row must yield none, and its status and part of its message are checked.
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

// A whole number may be written with a fraction of zero, so 14074000.0 passes and 14074000.5 does
// not. 1e300 is beyond 64 bits, and 18446744073709551615 is 2^64 - 1, which fits only an unsigned
// type and would turn into -1 in a signed one. As for the statuses, 405 is a known path with the
// wrong method, 404 an unknown route or file, and 400 a bad body or a target that is no path.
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
        ParseCase{"GET", "relative", "", 400, "path"}),
    [](const ::testing::TestParamInfo<ParseCase> &row) {
        // gtest needs names that are unique within the suite, and several rows share method,
        // target and expected text, such as the POST rows to /api/set that answer "whole number".
        // The row index keeps them apart.
        return testsupport::CaseName(row.index, std::string(row.param.method) + " " +
                                                    row.param.target + " " + row.param.errorPart);
    });

// The JSON parser stops at a NUL byte: what follows it must not pass unread.
TEST(ParseTest, RefusesABodyWithBytesAfterTheObject) {
    using namespace std::string_literals;
    // The bodies are std::string objects because a C string would end at the NUL and hide the
    // rest. The last body has no NUL, just a second object after a space, and must be refused in
    // the same way.
    for (const std::string &body :
         {R"({"item":"frequency","value":14074000})"s + '\0',
          R"({"vfo":"A"})"s + '\0' + R"({"vfo":"B"})", R"({"vfo":"A"} {"vfo":"B"})"s}) {
        // The route is chosen to fit the first object, which has the right shape for it on its
        // own. The refusal can then only come from what follows the object.
        const std::string target = body.find("vfo") != std::string::npos ? "/api/vfo" : "/api/set";
        const ApiParse parse = ParseApiRequest("POST", target, body);
        EXPECT_FALSE(parse.request) << Quoted(body);
        EXPECT_EQ(parse.status, 400);
        EXPECT_NE(parse.error.find("not valid JSON"), std::string::npos) << parse.error;
    }
}

// Plain TEST registers under the name ParseTest, while the table's tests run as
// Requests/ParseTest, so the two kinds can share the name.
TEST(ParseTest, RefusesABodyOverTheLimitBeforeReadingIt) {
    // One byte too many, and all spaces. Spaces alone are no JSON and would be answered with 400,
    // so a 413 shows that the length is checked first.
    const std::string body(kMaxBodyBytes + 1, ' ');
    const ApiParse parse = ParseApiRequest("POST", "/api/set", body);
    EXPECT_EQ(parse.status, 413);
}

// The brackets add up to no more than the limit, so the size check lets them through and the
// parser meets the deepest nesting a body can hold. A parser that recursed without bound could run
// out of stack here.
TEST(ParseTest, NestedArraysUpToTheBodyLimitAreRefusedCleanly) {
    const std::string body =
        std::string(kMaxBodyBytes / 2, '[') + std::string(kMaxBodyBytes / 2, ']');
    const ApiParse parse = ParseApiRequest("POST", "/api/set", body);
    // Only the status is checked: refusing the depth and refusing an array in place of an object
    // both satisfy it.
    EXPECT_EQ(parse.status, 400);
}

} // namespace
} // namespace kovd::http
