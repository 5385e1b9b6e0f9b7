/*
 * Feeds request text to ParseCall, which yields either a MethodCall or a CallFault, and compares
 * what ResponseXml and FaultXml write with the expected text. Tests that want a call go through
 * Parsed, which turns a fault into a test failure; the table of bad input calls ParseCall itself,
 * because there the fault is the wanted outcome. Call and Param build the request text from the
 * inside out. The tests share no state, so they can run in any order.
 */
#include "tools/kovd/flrig/xmlrpc.h"

#include <gtest/gtest.h>

namespace kovd::flrig {
namespace {

// Both arguments are pasted in unescaped, so they must already be XML. This is what lets the fault
// table put broken or oversized pieces inside an otherwise correct frame. Without params the call
// still has an empty <params> element.
std::string Call(const std::string &method, const std::string &params = "") {
    return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method +
           "</methodName><params>" + params + "</params></methodCall>\r\n";
}

// The argument is the whole inside of <value>: Param("untyped") gives a value with no type
// element, and Param("<i4>1</i4><i4>2</i4>") gives one value holding two.
std::string Param(const std::string &value) {
    return "<param><value>" + value + "</value></param>";
}

// ADD_FAILURE is used since a fatal gtest assertion needs a function returning void. The test
// therefore goes on with an empty MethodCall after a fault, and callers have to check the size of
// params before indexing them.
MethodCall Parsed(const std::string &body) {
    auto result = ParseCall(body);
    if (auto *fault = std::get_if<CallFault>(&result)) {
        ADD_FAILURE() << "fault " << fault->code << ": " << fault->text << "\n" << body;
        return {};
    }
    return std::get<MethodCall>(result);
}

// One call carries nine parameters, so their order is checked along with their types: params[i] is
// the value built by the Param at position i.
TEST(XmlRpcTest, ParamsOfEveryTypeTheClientsSend) {
    const MethodCall call = Parsed(
        Call("rig.test",
             Param("<double>7074000.5</double>") + Param("<i4>-3</i4>") + Param("<int>2400</int>") +
                 Param("<boolean>1</boolean>") + Param("<string>USB &amp; LSB</string>") +
                 Param("untyped") +
                 Param("<array><data><value><i4>1</i4></value><value>b</value></data></array>") +
                 Param("<struct><member><name>k</name><value><i4>5</i4></value></member>"
                       "</struct>") +
                 Param("<nil/>")));
    EXPECT_EQ(call.method, "rig.test");
    // Fatal, because the lines below index up to params[8], which would run past the end of a
    // shorter vector.
    ASSERT_EQ(call.params.size(), 9U);
    EXPECT_EQ(call.params[0].Type(), Value::Kind::Double);
    // The half shows that the fraction survives and the value is not cut to an integer on the way.
    EXPECT_DOUBLE_EQ(call.params[0].AsNumber(), 7074000.5);
    EXPECT_EQ(call.params[1].AsInt(), -3);
    EXPECT_EQ(call.params[2].AsInt(), 2400);
    EXPECT_EQ(call.params[3].Type(), Value::Kind::Boolean);
    EXPECT_TRUE(call.params[3].AsBoolean());
    // The text is decoded while it is read: "&amp;" in the request is a plain "&" in the value.
    EXPECT_EQ(call.params[4].AsString(), "USB & LSB");
    EXPECT_EQ(call.params[5].Type(), Value::Kind::String); // no type: a string
    EXPECT_EQ(call.params[5].AsString(), "untyped");
    // The second element has no type, so the rule that untyped text is a string is held inside
    // arrays as well.
    ASSERT_EQ(call.params[6].Items().size(), 2U);
    EXPECT_EQ(call.params[6].Items()[1].AsString(), "b");
    // Find answers with a pointer that is null for a name the struct lacks, so this check has to
    // be fatal before the next line follows it.
    ASSERT_NE(call.params[7].Find("k"), nullptr);
    EXPECT_EQ(call.params[7].Find("k")->AsInt(), 5);
    EXPECT_EQ(call.params[8].Type(), Value::Kind::Nil);
}

TEST(XmlRpcTest, HamlibsClientIdInstructionIsTakenAndTheCallRead) {
    // As Hamlib's FLRig client sends every call.
    const std::string body = "<?xml version=\"1.0\"?>\r\n<?clientid=\"hamlib(4532)\"?>\r\n"
                             "<methodCall><methodName>rig.get_vfoA</methodName>\r\n"
                             "</methodCall>\r\n";
    const MethodCall call = Parsed(body);
    // The body has no <params> element at all, unlike those built by Call, and must read as a call
    // without parameters and not as a fault.
    EXPECT_EQ(call.method, "rig.get_vfoA");
    EXPECT_TRUE(call.params.empty());
    EXPECT_EQ(call.clientId, "hamlib(4532)");
    // Without the declaration, and without the instruction at all.
    EXPECT_EQ(
        Parsed("<?clientid=\"x\"?><methodCall><methodName>a</methodName></methodCall>").clientId,
        "x");
    // A missing instruction leaves clientId empty and is no error.
    EXPECT_EQ(Parsed(Call("rig.get_vfo")).clientId, "");
    // Another instruction is XML's own, and taken as such.
    EXPECT_EQ(Parsed("<?xml version=\"1.0\"?><?other data?><methodCall><methodName>a"
                     "</methodName></methodCall>")
                  .method,
              "a");
}

struct FaultCase {
    const char *name;
    std::string body;
    // Compared exactly: kNotWellFormed is for text that fails as XML, kNotXmlRpc for text refused
    // for its structure, its size or its values.
    int code;
    const char *says; // part of the fault's text
};

TEST(XmlRpcTest, HostileAndMalformedCallsGetAFault) {
    // Each of the 40 levels adds three elements, so <data> at the bottom lies more than 120
    // elements deep. The markup is otherwise balanced, which leaves the depth as the reason for
    // the fault.
    const std::string deep = [] {
        std::string open, close;
        for (int i = 0; i < 40; ++i) {
            open += "<value><array><data>";
            close = "</data></array></value>" + close;
        }
        // The outermost <value> already comes from the loop. Param would add a second one around
        // it, so <param> is written out here.
        return Call("a", "<param>" + open + close + "</param>");
    }();
    // Each of the 300 parameters is valid by itself, so only their number can bring the fault.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += Param("<i4>1</i4>");
    // The number rows sit where a careless conversion would succeed: 12ab starts with a valid 12,
    // 4294967296 is 2^32 and would wrap to 0 in 32 bits, and 1e999 overflows a double to infinity.
    // The bytes 0xff and 0xfe never occur in UTF-8.
    const std::vector<FaultCase> cases = {
        {"not XML", "GET / HTTP/1.1", kNotWellFormed, "not well-formed"},
        {"unclosed", "<methodCall><methodName>a</methodName>", kNotWellFormed, "not well-formed"},
        {"empty", "", kNotWellFormed, "not well-formed"},
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
         "<methodCall><methodName>&b;</methodName></methodCall>",
         kNotXmlRpc, "document type"},
        {"external entity",
         "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><methodCall><methodName>&e;"
         "</methodName></methodCall>",
         kNotXmlRpc, "document type"},
        {"deep", deep, kNotXmlRpc, "nested deeper"},
        {"long text", Call("a", Param("<string>" + std::string(5000, 'x') + "</string>")),
         kNotXmlRpc, "longer than"},
        {"long name", Call(std::string(100, 'm')), kNotXmlRpc, "method name longer"},
        {"many params", Call("a", many), kNotXmlRpc, "items"},
        {"another root", "<methodResponse/>", kNotXmlRpc, "not a <methodCall>"},
        {"no name", "<methodCall><params/></methodCall>", kNotXmlRpc, "names no method"},
        {"int not a number", Call("a", Param("<i4>12ab</i4>")), kNotXmlRpc, "whole number"},
        {"int too large", Call("a", Param("<i4>4294967296</i4>")), kNotXmlRpc, "whole number"},
        {"double not finite", Call("a", Param("<double>1e999</double>")), kNotXmlRpc, "finite"},
        {"double not a number", Call("a", Param("<double>nan</double>")), kNotXmlRpc, "finite"},
        {"boolean 2", Call("a", Param("<boolean>2</boolean>")), kNotXmlRpc, "0 or 1"},
        {"unknown type", Call("a", Param("<base64>AAAA</base64>")), kNotXmlRpc, "not a type"},
        {"two values", Call("a", Param("<i4>1</i4><i4>2</i4>")), kNotXmlRpc, "one typed value"},
        {"array without data", Call("a", Param("<array><value/></array>")), kNotXmlRpc,
         "one <data>"},
        {"bad member", Call("a", Param("<struct><member><value/></member></struct>")), kNotXmlRpc,
         "<member>"},
        {"bad UTF-8", Call("a", Param("<string>\xff\xfe</string>")), kNotWellFormed,
         "not well-formed"},
    };
    for (const FaultCase &c : cases) {
        auto result = ParseCall(c.body);
        const auto *fault = std::get_if<CallFault>(&result);
        // Fatal, since fault is followed below. It also ends the whole test, so rows after one
        // that was wrongly accepted are not run.
        ASSERT_NE(fault, nullptr) << c.name;
        EXPECT_EQ(fault->code, c.code) << c.name << ": " << fault->text;
        EXPECT_NE(fault->text.find(c.says), std::string::npos) << c.name << ": " << fault->text;
    }
}

TEST(XmlRpcTest, AnswersAreXmlRpcAndReadBack) {
    // The array mixes the kinds so that one answer shows how each is written; the Value() without
    // arguments is the one that comes out as an empty <value>.
    const Value answer = Value::ArrayOf({Value::String("a<b&c>"), Value::Int(-7),
                                         Value::Double(14074000), Value::Boolean(true), Value(),
                                         Value::StructOf({{"k", Value::String("v")}})});
    const std::string xml = ResponseXml(answer);
    // The whole text is compared, so a change of spacing or element names fails here. Markup
    // characters are escaped, integers go out as <i4>, and doubles have six decimals and no
    // exponent: 14074000 becomes 14074000.000000.
    EXPECT_EQ(xml, "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><array><data>"
                   "<value><string>a&lt;b&amp;c&gt;</string></value><value><i4>-7</i4></value>"
                   "<value><double>14074000.000000</double></value><value><boolean>1</boolean>"
                   "</value><value></value><value><struct><member><name>k</name><value><string>v"
                   "</string></value></member></struct></value></data></array></value></param>"
                   "</params></methodResponse>\n");
    // A fault is a struct of faultCode and faultString in that order, and its text is escaped just
    // as a string value is.
    EXPECT_EQ(FaultXml(kRadioRefused, "no <line>"),
              "<?xml version=\"1.0\"?>\n<methodResponse><fault><value><struct><member><name>"
              "faultCode</name><value><i4>-32500</i4></value></member><member><name>faultString"
              "</name><value><string>no &lt;line&gt;</string></value></member></struct></value>"
              "</fault></methodResponse>\n");
    // A control character is no XML: it is not passed on.
    EXPECT_EQ(FaultXml(1, std::string("a\x01") + "b").find('\x01'), std::string::npos);
}

} // namespace
} // namespace kovd::flrig
