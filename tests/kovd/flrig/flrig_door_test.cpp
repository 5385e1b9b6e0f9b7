// kovd's flrig door as a process over radiosim, with a CM108 line whose
// node is a regular file (its last report is the line's last state): Hamlib's
// own FLRig client (rigctl -m 4 and python3-hamlib's model 4) tuning,
// setting modes, keying and making a split transmission on both radios;
// fldigi's, not1mm's and WaveLogGate's calls through Python's xmlrpc.client;
// Hamlib's clientid instruction; a key released when its connection closes;
// and hostile requests, each answered while the connection goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/child_process.h"
#include "tests/support/cm108_reports.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;

using testsupport::Cm108Reports;

// The connections the flrig door's log tells of (-v).
size_t FlrigConnections(const std::string &log) {
    const std::regex connected(R"(flrig [0-9.:]+: connected)");
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(log.begin(), log.end(), connected), {}));
}

// The radio's frequency sets in its trace, as "set frequency 14.076000 MHz".
std::vector<std::string> FrequencySets(const std::string &trace) {
    std::vector<std::string> sets;
    const std::regex set(R"(set frequency [0-9.]+ MHz)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), set);
         it != std::sregex_iterator(); ++it)
        sets.push_back(it->str());
    return sets;
}

std::string Megahertz(int64_t hertz) {
    char text[48];
    std::snprintf(text, sizeof text, "set frequency %.6f MHz", static_cast<double>(hertz) / 1e6);
    return text;
}

std::string CallXml(const std::string &method, const std::string &params = "") {
    return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method +
           "</methodName><params>" + params + "</params></methodCall>\r\n";
}

std::string Param(const std::string &value) {
    return "<param><value>" + value + "</value></param>";
}

// An HTTP/1.1 POST as flrig's clients send it, with more header lines.
std::string Post(const std::string &body, const std::string &more = "") {
    return "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" + more +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct RadioCase {
    const char *radio;
    const char *module;
    const char *seed;
    int64_t receive;
    int64_t transmit;
    int modeUsb; // the USB choice in radiosim's state
};

const RadioCase kFt990{"ft990",  "kov_ft99", "vfo a frequency 14074000 mode 1\n",
                       14074000, 14076000,   1};
const RadioCase kFt736{"ft736r",  "kov_ft73", "frequency 144174000 mode 1\n",
                       144174000, 144176000,  1};

void PrintTo(const RadioCase &radio, std::ostream *out) { *out << radio.radio; }

class FlrigDoorTest : public KovdTest {
protected:
    ::testing::AssertionResult StartStation(const RadioCase &radio,
                                            std::vector<std::string> more = {}) {
        if (auto started = StartRadio(radio.radio, kQuickLine, radio.seed); !started)
            return started;
        more.insert(more.end(), {"--flrig", "127.0.0.1:0", "--ptt", "cm108:" + node_, "-v"});
        return StartKovd(radio.module, more);
    }
    // The FT-736R cannot say its frequency, and Hamlib's FLRig client will
    // not open on 0 Hz: the receive frequency is set first (through the
    // rigctld door), on both radios alike.
    ::testing::AssertionResult Tune(int64_t hertz) {
        LineClient rigctld(Port());
        const std::string reply = rigctld.Ask("F " + std::to_string(hertz));
        if (reply == "RPRT 0\n") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "F " << hertz << ": " << reply;
    }
    int FlrigPort() { return Kovd().FlrigPort(); }

    // One request on the connection and its whole answer.
    static std::string Ask(LineClient &client, const std::string &request) {
        if (!client.Send(request)) return "(not sent)";
        return client.ReadUntil("</methodResponse>\n");
    }

    // rigctl -m 4, Hamlib's own FLRig client.
    RigctlResult RunFlrigRigctl(const std::vector<std::string> &commands) {
        std::vector<std::string> args = {"-m", "4", "-r",
                                         "127.0.0.1:" + std::to_string(FlrigPort())};
        args.insert(args.end(), commands.begin(), commands.end());
        testsupport::ChildStreams streams;
        streams.errorPath = "/dev/null";
        testsupport::ChildProcess rigctl("rigctl", args, {}, streams);
        RigctlResult result;
        if (!rigctl.Started()) return result;
        const std::optional<int> code = rigctl.WaitForExit(90s);
        if (!code) return result;
        result.exitStatus = *code;
        std::istringstream lines(rigctl.Out());
        for (std::string line; std::getline(lines, line);)
            result.lines.push_back(line);
        return result;
    }

    testsupport::ChildResult RunClient(const std::vector<std::string> &args) {
        return testsupport::RunChild("/usr/bin/python3", args);
    }

    std::vector<std::string> LineReports() { return Cm108Reports(folder_.Read("hidraw")); }

    testsupport::TempFolder folder_{"kov-flrig"};
    std::string node_ = folder_.Write("hidraw", "");
};

class FlrigRadioTest : public FlrigDoorTest, public ::testing::WithParamInterface<RadioCase> {};

// rigctl tunes, sets a mode and keys, all on one connection; the radio holds
// what it was told, and the line was keyed once and released.
TEST_P(FlrigRadioTest, RigctlTunesSetsModesAndKeys) {
    const RadioCase &c = GetParam();
    ASSERT_TRUE(StartStation(c));
    ASSERT_TRUE(Tune(c.receive));
    const int64_t tuned = c.receive + 1000;
    const RigctlResult run = RunFlrigRigctl(
        {"F", std::to_string(tuned), "f", "M", "USB", "2400", "m", "T", "1", "t", "T", "0", "t"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::vector<std::string> expected = {std::to_string(tuned), "USB", "2400", "1", "0"};
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();
    const testsupport::RadioState state = Radio().State();
    if (std::string(c.radio) == "ft990") {
        EXPECT_EQ(state.Vfo('a').frequency, tuned);
        EXPECT_EQ(state.Vfo('a').mode, c.modeUsb);
    } else {
        EXPECT_EQ(state.Number("frequency", "", "frequency"), tuned);
        EXPECT_EQ(state.Number("frequency", "", "mode"), c.modeUsb);
    }
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey", "key", "unkey"}));
    // Hamlib's client made every call on the one connection it opened.
    EXPECT_EQ(FlrigConnections(Kovd().Log()), 1U) << Kovd().Log();
}

// Split with a transmit frequency, then a key: the radio goes to the transmit
// frequency before the key and back after the release, with nothing else.
TEST_P(FlrigRadioTest, RigctlSplitTransmitsOnTheTransmitFrequency) {
    const RadioCase &c = GetParam();
    ASSERT_TRUE(StartStation(c));
    ASSERT_TRUE(Tune(c.receive));
    const RigctlResult run = RunFlrigRigctl(
        {"S", "1", "VFOB", "I", std::to_string(c.transmit), "s", "T", "1", "T", "0"});
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_GE(run.lines.size(), 1U);
    EXPECT_EQ(run.lines[0], "1"); // split on
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();
    EXPECT_EQ(FrequencySets(Radio().TraceText()),
              (std::vector<std::string>{Megahertz(c.receive), Megahertz(c.transmit),
                                        Megahertz(c.receive)}));
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey", "key", "unkey"}));
    const std::string log = Kovd().Log();
    EXPECT_NE(log.find("on the split's " + std::to_string(c.transmit) + " Hz"), std::string::npos)
        << log;
}

// python3-hamlib's model 4: one split transmission as a digital-mode
// program makes it.
TEST_P(FlrigRadioTest, HamlibsPythonClientMakesASplitTransmission) {
    const RadioCase &c = GetParam();
    ASSERT_TRUE(StartStation(c));
    ASSERT_TRUE(Tune(c.receive));
    const testsupport::ChildResult run =
        RunClient({KOV_FLRIG_CLIENTS, "hamlib", std::to_string(FlrigPort()),
                   std::to_string(c.receive), std::to_string(c.transmit)});
    if (run.exitCode == 77) GTEST_SKIP() << "no Hamlib binding: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();
    // The first tune, the client's own, then the split's two.
    EXPECT_EQ(FrequencySets(Radio().TraceText()),
              (std::vector<std::string>{Megahertz(c.receive), Megahertz(c.receive),
                                        Megahertz(c.transmit), Megahertz(c.receive)}));
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey", "key", "unkey"}));
}

INSTANTIATE_TEST_SUITE_P(Radios, FlrigRadioTest, ::testing::Values(kFt990, kFt736),
                         [](const auto &param) { return std::string(param.param.radio); });

// The programs that speak flrig's XML-RPC, through Python's client (one
// HTTP/1.1 connection each), against the FT-990.
TEST_F(FlrigDoorTest, FldigiNot1mmAndWaveLogGateCalls) {
    ASSERT_TRUE(StartStation(kFt990));
    for (const char *client : {"fldigi", "not1mm", "wavelog"}) {
        const testsupport::ChildResult run =
            RunClient({KOV_FLRIG_CLIENTS, client, std::to_string(FlrigPort())});
        EXPECT_EQ(run.exitCode, 0) << client << ": " << run.err;
    }
    EXPECT_EQ(FlrigConnections(Kovd().Log()), 3U) << Kovd().Log();
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();
    // fldigi's and not1mm's keys, each released.
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey", "key", "unkey", "key", "unkey"}));
    // WaveLogGate's last sets: VFO A tuned and in USB; its VFO B is the
    // split's transmit frequency, which reaches the radio only for a key.
    const testsupport::RadioState state = Radio().State();
    EXPECT_EQ(state.Vfo('a').frequency, 14074000);
    EXPECT_EQ(state.Vfo('a').mode, 1);
    EXPECT_EQ(Radio().TraceText().find("set frequency 14.080000 MHz"), std::string::npos);
}

TEST_F(FlrigDoorTest, HamlibsClientIdInstructionIsTaken) {
    ASSERT_TRUE(StartStation(kFt990));
    LineClient client(FlrigPort());
    ASSERT_TRUE(client.Connected());
    const std::string body = "<?xml version=\"1.0\"?>\r\n<?clientid=\"hamlib(4532)\"?>\r\n"
                             "<methodCall><methodName>rig.get_vfoA</methodName>\r\n"
                             "</methodCall>\r\n";
    const std::string answer = Ask(client, Post(body));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << answer;
    EXPECT_NE(answer.find("<value><string>14074000</string></value>"), std::string::npos) << answer;
    // The same connection serves the next call.
    EXPECT_NE(Ask(client, Post(body)).find("<string>14074000</string>"), std::string::npos);
    EXPECT_NE(Kovd().Log().find("client hamlib(4532)"), std::string::npos) << Kovd().Log();
}

// A key made through the door is released when its connection closes, as
// seen through the rigctld door and on the line.
TEST_F(FlrigDoorTest, AKeyIsReleasedWhenItsConnectionCloses) {
    ASSERT_TRUE(StartStation(kFt990));
    LineClient rigctld(Port());
    ASSERT_TRUE(rigctld.Connected());
    {
        LineClient client(FlrigPort());
        ASSERT_TRUE(client.Connected());
        const std::string answer = Ask(client, Post(CallXml("rig.set_ptt", Param("<i4>1</i4>"))));
        ASSERT_NE(answer.find("<params>"), std::string::npos) << answer;
        EXPECT_NE(Ask(client, Post(CallXml("rig.get_ptt"))).find("<i4>1</i4>"), std::string::npos);
        EXPECT_EQ(rigctld.Ask("t"), "1\n");
    }
    // The release is the core's answer to the connection's end; it comes
    // without any further call.
    std::string keyed = "1\n";
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         keyed == "1\n" && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(20ms);
        keyed = rigctld.Ask("t");
    }
    EXPECT_EQ(keyed, "0\n");
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey", "key", "unkey"}));
    EXPECT_NE(Kovd().Log().find("that keyed it is gone"), std::string::npos) << Kovd().Log();
}

struct HostileCase {
    const char *name;
    std::string request;
    const char *answer; // part of the whole answer
};

// Each hostile call gets a fault or an HTTP refusal on the same connection,
// which then serves a good call.
TEST_F(FlrigDoorTest, HostileRequestsAreAnsweredAndTheConnectionGoesOn) {
    ASSERT_TRUE(StartStation(kFt990));
    const std::vector<HostileCase> cases = {
        {"bad XML", Post("<methodCall><methodName>rig.get_vfo"), "<i4>-32700</i4>"},
        {"entity bomb",
         Post("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaa\">"
              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><methodCall><methodName>&b;</methodName>"
              "</methodCall>"),
         "document type declaration"},
        {"a string for a frequency", Post(CallXml("rig.set_vfoA", Param("<string>7e6</string>"))),
         "<i4>-32602</i4>"},
        {"no frequency", Post(CallXml("rig.set_vfo")), "<i4>-32602</i4>"},
        {"a negative frequency", Post(CallXml("rig.set_vfo", Param("<double>-1</double>"))),
         "<i4>-32602</i4>"},
        {"a frequency beyond the radio",
         Post(CallXml("rig.set_vfo", Param("<double>9e8</double>"))), "<i4>-32500</i4>"},
        {"an int for a mode", Post(CallXml("rig.set_mode", Param("<i4>1</i4>"))),
         "<i4>-32602</i4>"},
        {"Hamlib's ERROR mode", Post(CallXml("rig.set_modeA", Param("ERROR"))),
         "is not one of rig.get_modes"},
        {"PTT 7", Post(CallXml("rig.set_ptt", Param("<i4>7</i4>"))), "<i4>-32602</i4>"},
        {"a packed bandwidth", Post(CallXml("rig.set_bw", Param("<i4>40000</i4>"))),
         "<i4>-32602</i4>"},
        {"no such method", Post(CallXml("rig.explode")), "<i4>-32601</i4>"},
        {"a multicall in a multicall",
         Post(CallXml("system.multicall",
                      Param("<array><data><value><struct><member><name>methodName</name><value>"
                            "system.multicall</value></member></struct></value></data></array>"))),
         "within system.multicall"},
        {"raw CAT", Post(CallXml("rig.cat_string", Param("FA;"))), "<i4>-32500</i4>"},
        {"a long text", Post(CallXml("rig.set_mode", Param(std::string(3000, 'U')))),
         "longer than"},
        {"a GET", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "405 Method Not Allowed"},
        {"a web page's POST",
         Post(CallXml("rig.set_ptt", Param("<i4>1</i4>")), "Origin: http://example.com\r\n"),
         "403 Forbidden"},
    };
    LineClient client(FlrigPort());
    ASSERT_TRUE(client.Connected());
    const std::string good = Post(CallXml("rig.get_vfoA"));
    for (const HostileCase &c : cases) {
        ASSERT_TRUE(client.Send(c.request)) << c.name;
        // A fault ends its document; a refusal is a line of text.
        const bool refusal = std::string(c.answer).rfind("40", 0) == 0;
        const std::string answer = refusal ? client.ReadUntil("\r\n\r\n") + client.ReadLines(1)
                                           : client.ReadUntil("</methodResponse>\n");
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.name << ":\n" << answer;
        EXPECT_NE(Ask(client, good).find("<string>14074000</string>"), std::string::npos)
            << "after " << c.name;
    }
    // The web page's POST keyed nothing.
    EXPECT_EQ(LineReports(), (std::vector<std::string>{"unkey"}));
}

// Bytes past what a request may be end the connection with an answer; the
// door goes on serving others.
TEST_F(FlrigDoorTest, OversizedAndNonHttpRequestsEndTheirConnectionOnly) {
    ASSERT_TRUE(StartStation(kFt990));
    {
        LineClient client(FlrigPort());
        ASSERT_TRUE(client.Connected());
        client.Send("POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
                    std::string(70000, 'x'));
        const std::string answer = client.ReadToClose();
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0U) << answer;
    }
    {
        LineClient client(FlrigPort());
        ASSERT_TRUE(client.Connected());
        client.Send("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not HTTP\r\n\r\n");
        const std::string answer = client.ReadToClose();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0U) << answer;
    }
    {
        LineClient client(FlrigPort());
        ASSERT_TRUE(client.Connected());
        client.Send("POST / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(10000, 'a') +
                    "\r\n\r\n");
        EXPECT_EQ(client.ReadToClose().rfind("HTTP/1.1 431", 0), 0U);
    }
    LineClient client(FlrigPort());
    ASSERT_TRUE(client.Connected());
    EXPECT_NE(Ask(client, Post(CallXml("rig.get_vfoA"))).find("<string>14074000</string>"),
              std::string::npos);
}

} // namespace
} // namespace kovdtest
