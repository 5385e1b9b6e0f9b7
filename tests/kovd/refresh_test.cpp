// A refresh holds the radio for a whole download: a set that comes during
// it is answered at once and reaches the radio right after the download,
// and what clients read afterwards is what the radio holds.
#include <algorithm>
#include <csignal>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/judged_run.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kStatusRequest = "<- 00 00 00 00 10";
const std::string kStatusSent = "-> status request, 1493 bytes sent";
const std::string kSet7074 = "<- 00 74 70 00 0A"; // set frequency 7.074000 MHz

size_t CountOf(const std::vector<std::string> &traffic, const std::string &line) {
    return static_cast<size_t>(std::count(traffic.begin(), traffic.end(), line));
}

// The time of the nth (from 1) event with this text.
std::optional<Clock::time_point> NthAt(const std::vector<testsupport::TimedEvent> &events,
                                       const std::string &text, int nth) {
    for (const testsupport::TimedEvent &event : events)
        if (event.text == text && --nth == 0) return event.at;
    return std::nullopt;
}

TEST(RefreshTest, SetDuringARefreshIsAnsweredAtOnceAndReachesTheRadioAfterTheDownload) {
    std::unique_ptr<testsupport::RadioSimProcess> radio;
    testsupport::RunJudgedByTheRadio(
        [&] {
            testsupport::RadioSimRun run;
            run.seed = "vfo a frequency 14195000 mode 1\n";
            run.untilStopped = true;
            run.timeoutSeconds = 120;
            // At the line's own speed the download takes seconds.
            radio = std::make_unique<testsupport::RadioSimProcess>(
                "ft990", std::vector<std::string>{"--paced", "--pace-step-ms", "0"}, run);
            ASSERT_TRUE(radio->Started()) << radio->StartError();
            KovdProcess kovd({"--module", "kov_ft99", "--device", radio->Device()});
            ASSERT_TRUE(kovd.Started()) << kovd.Log();
            LineClient refresher(kovd.Port());
            LineClient client(kovd.Port());
            EXPECT_EQ(client.Ask("l RAWSTR"), "100\n"); // a reading just before

            ASSERT_TRUE(refresher.Send("\\refresh\n"));
            // The refresh's status request is on the line: the download runs.
            const auto limit = Clock::now() + 60s;
            while (CountOf(radio->Traffic(), kStatusRequest) < 2 && Clock::now() < limit)
                std::this_thread::sleep_for(10ms);
            ASSERT_EQ(CountOf(radio->Traffic(), kStatusRequest), 2u) << radio->TraceText();

            const auto setSent = Clock::now();
            EXPECT_EQ(client.Ask("F 7074000"), "RPRT 0\n");
            const auto setAnswered = Clock::now();
            EXPECT_EQ(client.Ask("l RAWSTR"), "100\n");
            const auto meterAnswered = Clock::now();
            EXPECT_EQ(refresher.ReadLines(1, 60s), "RPRT 0\n");
            EXPECT_EQ(client.Ask("f"), "7074000\n");

            EXPECT_EQ(kovd.Stop(SIGTERM), 0);
            EXPECT_EQ(radio->Stop(), 0);
            const auto downloadEnd = NthAt(radio->TimedTraffic(), kStatusSent, 2);
            ASSERT_TRUE(downloadEnd.has_value()) << radio->TraceText();
            ASSERT_LT(setSent, *downloadEnd) << "the set came after the refresh";
            EXPECT_LT(setAnswered - setSent, 1s);
            EXPECT_LT(meterAnswered - setAnswered, 1s);
            // On the line: the set after the refresh's download, once.
            const std::vector<std::string> traffic = radio->Traffic();
            const auto downloaded =
                std::find(std::find(traffic.begin(), traffic.end(), kStatusSent) + 1, traffic.end(),
                          kStatusSent);
            const auto set = std::find(traffic.begin(), traffic.end(), kSet7074);
            EXPECT_LT(downloaded, set) << radio->TraceText();
            EXPECT_EQ(CountOf(traffic, kSet7074), 1u) << radio->TraceText();
            EXPECT_EQ(radio->State().Vfo('a').frequency, 7074000);
        },
        [&]() -> std::string {
            if (radio == nullptr) return {};
            const auto held = radio->LongestHoldUp(1s);
            if (held < 250ms) return {};
            return "radiosim held up " + std::to_string(held.count()) + " ms within a second";
        });
}

} // namespace
} // namespace kovdtest
