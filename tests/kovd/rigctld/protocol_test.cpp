// The protocol as a raw client meets it: reply forms, hostile input, many
// clients, and a line that goes away and comes back.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;

const std::string kFt990Seed =
    "vfo a frequency 14195000 mode 1 filter 0 clarifier 0\nvfo b frequency 7050000 mode 0\n"
    "memory 4 frequency 10100000 mode 3 filter 2 clarifier 50\n";

class ProtocolTest : public KovdTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartRadio("ft990", kQuickLine, kFt990Seed));
        ASSERT_TRUE(StartKovd("kov_ft99"));
    }
};

struct Exchange {
    std::string line;
    std::string reply; // exact, all lines
};

int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

int LinesIn(const std::string &text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// radiosim serving closes and reopens until the test ends, from this seed.
testsupport::RadioSimRun Lingering(const std::string &seed) {
    testsupport::RadioSimRun run;
    run.seed = seed;
    run.untilStopped = true;
    run.timeoutSeconds = 120;
    return run;
}

// CPU time (user + system) that a process has used so far.
std::chrono::duration<double> CpuTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces, end at ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14) ticks += std::stol(field); // utime, stime
    return std::chrono::duration<double>(static_cast<double>(ticks) /
                                         static_cast<double>(sysconf(_SC_CLK_TCK)));
}

void ExpectExchanges(LineClient &client, const std::vector<Exchange> &exchanges) {
    for (const Exchange &e : exchanges)
        EXPECT_EQ(client.Ask(e.line, LinesIn(e.reply)), e.reply) << "after: " << e.line;
}

TEST_F(ProtocolTest, DefaultAndExtendedReplyForms) {
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    ExpectExchanges(client,
                    {
                        {"\\chk_vfo", "0\n"},
                        {"+\\chk_vfo", "ChkVFO: 0\n"},
                        {"f", "14195000\n"},
                        {"\\get_freq", "14195000\n"},
                        {"+f", "get_freq:\nFrequency: 14195000\nRPRT 0\n"},
                        {"F 14074000.000000", "RPRT 0\n"},
                        {"F   7074000", "RPRT 0\n"},
                        {"+\\set_freq 14074000", "set_freq: 14074000\nRPRT 0\n"},
                        {";m", "get_mode:;Mode: USB;Passband: 2400;RPRT 0\n"},
                        {"|M CW 500", "set_mode: CW 500|RPRT 0\n"},
                        {",m", "get_mode:,Mode: CW,Passband: 500,RPRT 0\n"},
                        {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
                        {"+s", "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
                        {"s", "0\nVFOA\n"},
                        {"+t", "get_ptt:\nPTT: 0\nRPRT 0\n"},
                        {"\\get_powerstat", "1\n"},
                        {"\\get_lock_mode", "0\n"},
                        {"+l RAWSTR", "get_level: RAWSTR\n100\nRPRT 0\n"},
                        {"\\get_vfo_info VFOB", "7050000\nLSB\n2400\n0\n0\n"},
                        {"M ?", "LSB USB CW AM FM FMN RTTY RTTYR PKTLSB PKTFM PKTUSB \nRPRT 0\n"},
                        {"e", "0\n"},
                        {"h 4", "4\n10100000\nCW\n500\n50\n"},
                    });
    const std::string state = client.Ask("\\dump_state", 1);
    EXPECT_EQ(state, "1\n");
    // The block ends with "done"; read it through.
    std::string block = client.ReadLines(1, 5s);
    for (int i = 0; i < 100 && block.find("done\n") == std::string::npos; ++i)
        block += client.ReadLines(1, 5s);
    EXPECT_NE(block.find("\n100000.000000 29999990.000000 "), std::string::npos) << block;
    EXPECT_NE(block.find("done\n"), std::string::npos);
    EXPECT_EQ(client.Ask("q"), "RPRT 0\n");
    EXPECT_TRUE(client.WaitClosed());
}

// Each command of a line in turn, each in the form its own mark asks for,
// as Hamlib's rigctld answers them (a logger polls with "fmv").
TEST_F(ProtocolTest, SeveralCommandsOnALineAreRunInTurn) {
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    ExpectExchanges(client,
                    {
                        {"fmv", "14195000\nUSB\n2400\nVFOA\n"},
                        {"f m v", "14195000\nUSB\n2400\nVFOA\n"},
                        {"fmvt", "14195000\nUSB\n2400\nVFOA\n0\n"},
                        {"F 14074000 f", "RPRT 0\n14074000\n"},
                        {"M USB 2000 m", "RPRT 0\nUSB\n2000\n"},
                        {"\\get_freq f", "14074000\n14074000\n"},
                        {"fv m", "14074000\nVFOA\nUSB\n2000\n"},
                        {"+fmv", "get_freq:\nFrequency: 14074000\nRPRT 0\nUSB\n2000\nVFOA\n"},
                        {";fm", "get_freq:;Frequency: 14074000;RPRT 0\nUSB\n2000\n"},
                        {"f;m", "14074000\nget_mode:;Mode: USB;Passband: 2000;RPRT 0\n"},
                        {"V VFOB f V VFOA f", "RPRT 0\n7050000\nRPRT 0\n14074000\n"},
                        {"F7074000 f", "RPRT 0\n7074000\n"},
                        // A failed command does not stop the next...
                        {"F 99999999 f", "RPRT -1\n7074000\n"},
                        {"M USB m", "RPRT -1\n"}, // "m" is M's passband
                        // ...but where the next one starts cannot be told
                        // after an unknown command, nor after a missing word.
                        {"f 5 F 3500000", "7074000\nRPRT -4\n"},
                        {"F 3500000 f F", "RPRT 0\n3500000\nRPRT -1\n"},
                    });
    // The line's replies, and then the session ends at its quit.
    EXPECT_EQ(client.Ask("fqv", 2), "3500000\nRPRT 0\n");
    EXPECT_TRUE(client.WaitClosed());
    // What reached the radio: the three sets that were run, in order.
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    Radio().Finish();
    const std::string trace = Radio().TraceText();
    const size_t first = trace.find("set frequency 14.074000 MHz");
    const size_t second = trace.find("set frequency 7.074000 MHz", first);
    const size_t third = trace.find("set frequency 3.500000 MHz", second);
    EXPECT_NE(third, std::string::npos) << trace;
    EXPECT_EQ(Count(trace, "set frequency"), 3) << trace;
}

TEST_F(ProtocolTest, BadInputGetsAnErrorAndTheSessionGoesOn) {
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    const std::vector<Exchange> bad = {
        {"\\bogus", "RPRT -4\n"},
        {"bogus", "RPRT -11\n"}, // Morse ("b") of "ogus"
        {"F", "RPRT -1\n"},
        {"F abc", "RPRT -1\n"},
        {"F 14074000x", "RPRT -1\n"},
        {"F 14074000;f", "RPRT -1\n"}, // a word runs to a space
        {"F 30000000", "RPRT -1\n"},   // above the record's upper bound
        {"F -5", "RPRT -1\n"},
        {"F 9", "RPRT -1\n"}, // 0 Hz on the radio's 10 Hz steps
        {"F nan", "RPRT -1\n"},
        {"F 1e300", "RPRT -1\n"},
        {"M XYZ 0", "RPRT -1\n"},
        {"M WFM 0", "RPRT -11\n"}, // a Hamlib mode this radio lacks
        {"M USB wide", "RPRT -1\n"},
        {"M USB -5", "RPRT -1\n"}, // below 1 only -1 (unchanged) and 0 (default) mean anything
        {"M USB -2", "RPRT -1\n"},
        {"V VFOC", "RPRT -16\n"},
        {"T 1", "RPRT -11\n"},
        {"L AF 0.5", "RPRT -11\n"},
        {"l AF", "RPRT -11\n"},
        {"S 1 VFOB", "RPRT -11\n"},
        {"J 10000", "RPRT -1\n"}, // beyond the clarifier's 9999
        {"E 90", "RPRT -1\n"},
        {"h 90", "RPRT -1\n"},
        {"G MCL", "RPRT -11\n"},
        {"+F", "set_freq:\nRPRT -1\n"},
        {std::string("\x01\x02\xff\xfe", 4), "RPRT -4\n"},
        {std::string("f\0x", 3), "14195000\nRPRT -4\n"}, // f, then an unknown byte
        {"+", "RPRT -4\n"},
    };
    for (const Exchange &e : bad) {
        EXPECT_EQ(client.Ask(e.line, LinesIn(e.reply)), e.reply)
            << "line: " << ::testing::PrintToString(e.line);
        EXPECT_EQ(client.Ask("f"), "14195000\n") << "after " << ::testing::PrintToString(e.line);
    }
    // Nothing of it reached the radio.
    EXPECT_EQ(Radio().TraceText().find("set frequency"), std::string::npos);
}

TEST_F(ProtocolTest, OverlongLineClosesOnlyThatConnection) {
    LineClient other(Port());
    LineClient client(Port());
    ASSERT_TRUE(client.Connected() && other.Connected());
    ASSERT_TRUE(client.Send(std::string(5000, 'F')));
    EXPECT_TRUE(client.WaitClosed());
    // A line of just under the limit is answered.
    LineClient patient(Port());
    EXPECT_EQ(patient.Ask("F" + std::string(4000, ' ') + "7074000"), "RPRT 0\n");
    EXPECT_EQ(other.Ask("f"), "7074000\n");
}

TEST_F(ProtocolTest, SilentClientAndAHundredComingAndGoing) {
    LineClient silent(Port());
    ASSERT_TRUE(silent.Connected());
    std::vector<std::thread> crowd;
    std::atomic<int> answered{0};
    for (int i = 0; i < 100; ++i)
        crowd.emplace_back([&, i] {
            LineClient client(Port());
            if (!client.Connected()) return;
            if (i % 2 == 0) {
                if (client.Ask("f") == "14195000\n") ++answered;
            } else {
                client.Send("\\dump_st"); // leaves mid-line
            }
        });
    for (std::thread &t : crowd)
        t.join();
    EXPECT_EQ(answered.load(), 50);
    LineClient after(Port());
    EXPECT_EQ(after.Ask("F 3500000"), "RPRT 0\n");
    EXPECT_EQ(after.Ask("f"), "3500000\n");
    EXPECT_TRUE(Kovd().Running());
}

TEST_F(ProtocolTest, TwoClientsSeeOneRadio) {
    LineClient first(Port());
    LineClient second(Port());
    ASSERT_TRUE(first.Connected() && second.Connected());
    // Both send before either reads: the replies stay with their senders.
    ASSERT_TRUE(first.Send("F 21074000\nf\n"));
    ASSERT_TRUE(second.Send("M USB 2000\nm\n"));
    EXPECT_EQ(first.ReadLines(2), "RPRT 0\n21074000\n");
    EXPECT_EQ(second.ReadLines(3), "RPRT 0\nUSB\n2000\n");
    EXPECT_EQ(second.Ask("f"), "21074000\n");
    EXPECT_EQ(first.Ask("m", 2), "USB\n2000\n");
    // A client that leaves with its commands waiting disturbs nobody: what
    // it still waited for when it went is dropped, so its F reaches the
    // radio or not as the race with its leaving went, and what the others
    // read is what the radio holds either way.
    {
        LineClient leaving(Port());
        leaving.Send("F 28074000\nl STRENGTH\n");
    }
    std::string frequency;
    int64_t held = 0;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(50ms);
        frequency = first.Ask("f");
        held = Radio().State().Vfo('a').frequency;
        if (frequency == std::to_string(held) + "\n") break;
    }
    EXPECT_EQ(frequency, std::to_string(held) + "\n");
    EXPECT_TRUE(held == 21074000 || held == 28074000) << held;
    EXPECT_EQ(first.Ask("m", 2), "USB\n2000\n");
}

TEST_F(ProtocolTest, SecondDaemonOnTheSameDeviceFailsAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    KovdProcess second({"--module", "kov_ft99", "--device", Radio().Device()});
    EXPECT_FALSE(second.Started());
    EXPECT_EQ(second.WaitForExit(30s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s); // no open, no download
    const std::string log = second.Log();
    EXPECT_NE(log.find(Radio().Device() + " is in use by another program (pid " +
                       std::to_string(Kovd().Pid()) + ")"),
              std::string::npos)
        << log;
    // The first one never noticed.
    LineClient client(Port());
    EXPECT_EQ(client.Ask("f"), "14195000\n");
    EXPECT_EQ(Count(Radio().TraceText(), "status request\n"), 1);
}

// The line hangs up; kovd answers RPRT -6 while it is gone and serves the
// radio again once the device is back, with a fresh status download.
TEST(LostLineTest, HangUpAndTheDevicesReturn) {
    const testsupport::TempFolder directory("kovd-lost");
    ASSERT_TRUE(directory.Made());
    const std::string link = directory.PathOf("radio");
    auto radio = std::make_unique<testsupport::RadioSimProcess>(
        "ft990",
        std::vector<std::string>{"--pace-step-ms", "0", "--link", link, "--hangup-after-frames",
                                 "6"},
        "vfo a frequency 14195000 mode 1\n");
    ASSERT_TRUE(radio->Started()) << radio->StartError();
    KovdProcess kovd({"--module", "kov_ft99", "--device", link});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();

    // Opening sent 4 frames; two sets make the radio hang up.
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("F 7074000"), "RPRT 0\n");
    client.Ask("F 7075000");
    EXPECT_EQ(radio->Finish(), 0);

    // Generous wait: the machine is loaded; kovd looks every 0.2 s.
    std::string reply;
    for (int i = 0; i < 100 && reply != "RPRT -6\n"; ++i) {
        reply = client.Ask("f");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(reply, "RPRT -6\n");
    EXPECT_EQ(client.Ask("F 7076000"), "RPRT -6\n");
    EXPECT_EQ(client.Ask("\\chk_vfo"), "0\n");

    // While the device is gone, kovd looks for it now and then, never in a
    // busy loop.
    const auto cpuBefore = CpuTimeOf(kovd.Pid());
    std::this_thread::sleep_for(2s);
    EXPECT_LT((CpuTimeOf(kovd.Pid()) - cpuBefore).count(), 0.1);

    auto back = std::make_unique<testsupport::RadioSimProcess>(
        "ft990", std::vector<std::string>{"--pace-step-ms", "0", "--link", link},
        "vfo a frequency 18100000 mode 0\n");
    ASSERT_TRUE(back->Started()) << back->StartError();
    EXPECT_TRUE(WaitUntilServing(kovd.Port(), 30s));
    EXPECT_EQ(client.Ask("f"), "18100000\n"); // downloaded afresh
    EXPECT_EQ(client.Ask("F 18110000"), "RPRT 0\n");
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    EXPECT_EQ(back->Finish(), 0);
    EXPECT_EQ(back->State().Vfo('a').frequency, 18110000);
    const std::string log = kovd.Log();
    EXPECT_NE(log.find("radio link lost: the line hung up"), std::string::npos) << log;
    EXPECT_NE(log.find("radio link back"), std::string::npos) << log;
}

// A knob turned on the radio shows at the next download: \refresh asks for
// one, --refresh-every makes them periodic; clients are served throughout.
TEST(RefreshTest, RefreshCommandAndPeriodicRefreshDownloadAgain) {
    testsupport::RadioSimProcess radio("ft990", {"--pace-step-ms", "0"},
                                       Lingering("vfo a frequency 14195000 mode 1\n"));
    ASSERT_FALSE(radio.Device().empty());
    KovdProcess kovd({"--module", "kov_ft99", "--device", radio.Device(), "--refresh-every", "1"});
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("F 7074250"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), "7074250\n"); // the driver's cache
    EXPECT_EQ(client.Ask("\\refresh"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("f"), "7074000\n"); // the radio's status, in 1 kHz steps
    // Wide margin for the periodic one: the machine is loaded.
    for (int i = 0; i < 200 && Count(radio.TraceText(), "status request\n") < 3; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_GE(Count(radio.TraceText(), "status request\n"), 3) << radio.TraceText();
    EXPECT_TRUE(WaitUntilServing(kovd.Port(), 30s));
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    EXPECT_NE(kovd.Log().find("periodic refresh"), std::string::npos) << kovd.Log();
}

// A download whose values no FT-990 shows is tried once more, then not
// served: kovd stays up, says the radio does not answer, and tries again
// after its pause.
TEST(StartupTest, ImplausibleDownloadIsRetriedOnceThenRefusedWhileKovdWaits) {
    testsupport::RadioSimProcess radio("ft990", {"--pace-step-ms", "0"},
                                       Lingering("vfo a frequency 14195000 mode 200\n"));
    ASSERT_FALSE(radio.Device().empty());
    KovdProcess kovd({"--module", "kov_ft99", "--device", radio.Device()},
                     KovdProcess::Until::Listening);
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    std::string notice;
    for (int i = 0; i < 600 && notice.rfind("STATUS=no answer", 0) != 0 && kovd.Running(); ++i)
        notice = kovd.NextNotice(200ms);
    EXPECT_EQ(notice, "STATUS=no answer from the radio, next try in 2 s") << kovd.Log();
    LineClient client(kovd.Port());
    EXPECT_EQ(client.Ask("f"), "RPRT -6\n");
    EXPECT_EQ(client.Ask("\\chk_vfo"), "0\n");
    EXPECT_TRUE(kovd.Running());
    EXPECT_EQ(kovd.Stop(SIGTERM), 0);
    const std::string log = kovd.Log();
    EXPECT_NE(log.find("mode 200"), std::string::npos) << log;
    EXPECT_NE(log.find("no answer from the radio on " + radio.Device()), std::string::npos) << log;
    // Two downloads, one right after the other; a third try only after the
    // pause of 2 s.
    std::vector<std::chrono::steady_clock::time_point> requests;
    for (const testsupport::TimedEvent &event : radio.TimedTraffic())
        if (event.text.rfind("<- 00 00 00 00 10", 0) == 0) requests.push_back(event.at);
    ASSERT_GE(requests.size(), 2u) << radio.TraceText();
    EXPECT_LT(requests[1] - requests[0], 2s) << radio.TraceText();
    if (requests.size() > 2) {
        EXPECT_GE(requests[2] - requests[1], 2s) << radio.TraceText();
    }
}

} // namespace
} // namespace kovdtest
