// What only kovd as a process shows a raw client (the door's protocol
// itself runs in process, door_protocol_test.cpp): a second daemon refused
// by the device's lock another process holds, the real module's line hung
// up by radiosim and its device made again (kovd's CPU time meanwhile), a
// refresh downloading the radio's own status and the periodic one, and a
// start refused with kovd's exit status.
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

class DeviceLockTest : public KovdTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartRadio("ft990", kQuickLine, kFt990Seed));
        ASSERT_TRUE(StartKovd("kov_ft99"));
    }
};

int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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

TEST_F(DeviceLockTest, SecondDaemonOnTheSameDeviceFailsAtOnce) {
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
