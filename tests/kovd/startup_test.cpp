// kovd reachable from its start: a client that connects while the FT-990's
// status still downloads gets the capability block at once and the radio's
// values once the download ends; the service manager hears READY=1 at once
// (kovd serves clients), STATUS=serving ... after the download and
// STOPPING=1 at the end.
#include <csignal>
#include <thread>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The line at its real speed: the download takes seconds, time enough to
// tell "at once" from "after it".
const std::vector<std::string> kPacedLine = {"--paced", "--pace-step-ms", "0"};
const char *const kSeed = "vfo a frequency 14195000 mode 1\n";

// When radiosim sent the last byte of the status reply; none when it did
// not. radiosim writes that line of its trace after the byte went out, so
// on a busy machine kovd may have the whole reply before the line is
// there: it is waited for, and its own time stamp is what counts.
std::optional<Clock::time_point> DownloadEnd(const testsupport::RadioSimProcess &radio) {
    const auto deadline = Clock::now() + 30s;
    do {
        for (const testsupport::TimedEvent &event : radio.TimedTraffic())
            if (event.text.find("status request, 1493 bytes sent") != std::string::npos)
                return event.at;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// The earliest the status reply can have ended: radiosim stamps the request
// before it answers, and the paced line sends the 1493 bytes at no more than
// 4800 bit/s (ten bits a byte, fewer than the line's). Unlike the stamp of
// the last byte, which a busy machine can make late, this bound is never
// after the true end, so a reply after it came after the download.
std::optional<Clock::time_point> EarliestDownloadEnd(const testsupport::RadioSimProcess &radio) {
    constexpr auto kByteTime = std::chrono::microseconds(10 * 1'000'000 / 4800);
    for (const testsupport::TimedEvent &event : radio.TimedTraffic())
        if (event.text.rfind("<- 00 00 00 00 10", 0) == 0) return event.at + 1492 * kByteTime;
    return std::nullopt;
}

class StartupTest : public KovdTest {
protected:
    ::testing::AssertionResult StartListening() {
        kovd_.reset();
        if (::testing::AssertionResult radio = StartRadio("ft990", kPacedLine, kSeed); !radio)
            return radio;
        kovd_ = std::make_unique<KovdProcess>(
            std::vector<std::string>{"--module", "kov_ft99", "--device", Radio().Device()},
            KovdProcess::Until::Listening);
        if (!Kovd().Started()) return ::testing::AssertionFailure() << Kovd().Log();
        return ::testing::AssertionSuccess();
    }

    // The download runs at the line's real speed, so a radio the machine's
    // load holds up past a read time-out spoils it: such a run starts both
    // afresh, as the judged run says.
    template <typename Body> void Judged(Body body) {
        testsupport::RunJudgedByTheRadio(
            [&] {
                ASSERT_TRUE(StartListening());
                body();
            },
            [&] { return radio_ ? testsupport::HeldUpForAReadTimeOut(*radio_, {}) : ""; });
    }
};

TEST_F(StartupTest, EarlyClientGetsTheCapabilitiesAtOnceAndItsFrequencyAfterTheDownload) {
    Judged([&] {
        LineClient client(Port());
        ASSERT_TRUE(client.Connected());

        const std::string dumpState = client.Ask("\\dump_state", 1);
        const auto dumpStateAt = Clock::now();
        EXPECT_EQ(dumpState, "1\n");
        const std::string rest = client.ReadUntil("done\n");
        // The receive range is the radio's, known before the download.
        EXPECT_NE(rest.find("\n100000.000000 29999990.000000 "), std::string::npos) << rest;
        EXPECT_EQ(client.Ask("\\chk_vfo"), "0\n");

        EXPECT_EQ(client.Ask("f"), "14195000\n");
        const auto frequencyAt = Clock::now();

        const auto end = DownloadEnd(Radio());
        ASSERT_TRUE(end.has_value()) << Radio().TraceText();
        // Replies are read after they came: a reply read before the download's
        // last byte was answered without waiting for it.
        EXPECT_LT(dumpStateAt, *end) << "the capability block waited for the download";
        const auto earliestEnd = EarliestDownloadEnd(Radio());
        ASSERT_TRUE(earliestEnd.has_value()) << Radio().TraceText();
        EXPECT_GT(frequencyAt, *earliestEnd) << "the frequency came before the download ended";
    });
}

TEST_F(StartupTest, ServiceManagerHearsReadyAtOnceServingAfterTheDownloadAndStoppingAtTheEnd) {
    Judged([&] {
        EXPECT_EQ(Kovd().NextNotice(60s), "READY=1");
        // The words follow the link: opening, reading the status, serving;
        // READY=1, before them on the same socket, did not wait for the
        // download.
        std::vector<std::string> said;
        for (std::string notice; said.empty() || said.back().rfind("STATUS=serving ", 0) != 0;) {
            notice = Kovd().NextNotice(60s);
            ASSERT_FALSE(notice.empty()) << "no more notices after:\n"
                                         << ::testing::PrintToString(said);
            said.push_back(notice);
        }
        const auto servingAt = Clock::now();
        const std::string device = Radio().Device();
        EXPECT_EQ(said, (std::vector<std::string>{"STATUS=opening " + device,
                                                  "STATUS=reading the radio's status on " + device,
                                                  "STATUS=serving the Yaesu FT-990 on " + device}));
        ASSERT_TRUE(DownloadEnd(Radio()).has_value()) << Radio().TraceText();
        const auto earliestEnd = EarliestDownloadEnd(Radio());
        ASSERT_TRUE(earliestEnd.has_value()) << Radio().TraceText();
        EXPECT_GT(servingAt, *earliestEnd) << "serving before the download ended";
        LineClient client(Port());
        EXPECT_EQ(client.Ask("f"), "14195000\n");

        EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
        EXPECT_EQ(Kovd().NextNotice(10s), "STOPPING=1");
    });
}

} // namespace
} // namespace kovdtest
