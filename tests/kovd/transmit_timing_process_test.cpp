// kovd's transmitter and queue end to end, as a process over a radiosim
// whose input is paced as a 4800 bit/s line (a frame takes effect, and is
// stamped, when its last byte has crossed), with a CM108 line on a FIFO
// that the test reads and stamps. A process because the wire's time is only
// real between two processes on a pseudo-terminal. Each stamp of the key is
// the moment the test read it, so never earlier than the key itself: a key
// stamped before its transmit frame took effect was early.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/kovd/kovd_test.h"
#include "tests/support/judged_run.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(5 * 11 * 1'000'000 / 4800);
// A refresh closes and reopens the port: the radio serves every open.
const std::vector<std::string> kPacedLine = {
    "--paced-input", "--trace-microseconds", "--pace-step-ms", "0", "--exit-after-close", "1000"};
const std::string kStatusRequest = "<- 00 00 00 00 10";
const std::string kStatusSent = "-> status request, 1493 bytes sent";

// The FT-990's frequency frame as radiosim's traffic shows it.
std::string FrequencyFrame(int64_t hertz) {
    std::string digits = std::to_string(hertz / 10);
    digits.insert(0, 8 - digits.size(), '0');
    std::string frame = "<-";
    for (int pair = 3; pair >= 0; --pair)
        frame += " " + digits.substr(static_cast<size_t>(pair) * 2, 2);
    return frame + " 0A";
}

std::optional<Clock::time_point> LastAt(const std::vector<testsupport::TimedEvent> &traffic,
                                        const std::string &text) {
    std::optional<Clock::time_point> at;
    for (const testsupport::TimedEvent &event : traffic)
        if (event.text == text) at = event.at;
    return at;
}

size_t CountOf(const std::vector<std::string> &traffic, const std::string &text) {
    return static_cast<size_t>(std::count(traffic.begin(), traffic.end(), text));
}

// The CM108 line's node as a FIFO: each 5-byte report read and stamped. A
// writer of the test's own keeps the FIFO from hanging up between kovd's.
class KeyRecorder {
public:
    explicit KeyRecorder(const std::string &path) {
        ::mkfifo(path.c_str(), 0600);
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        keeper_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    ~KeyRecorder() {
        stop_ = true;
        thread_.join();
        ::close(keeper_);
        ::close(reader_);
    }
    KeyRecorder(const KeyRecorder &) = delete;
    KeyRecorder &operator=(const KeyRecorder &) = delete;

    struct Report {
        bool keyed = false;
        Clock::time_point at{};
    };
    std::vector<Report> Reports() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::optional<Clock::time_point> FirstKey() const {
        for (const Report &report : Reports())
            if (report.keyed) return report.at;
        return std::nullopt;
    }

private:
    void Run() {
        std::string pending;
        while (!stop_) {
            pollfd ready{reader_, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0) continue;
            char bytes[64];
            const ssize_t count = ::read(reader_, bytes, sizeof bytes);
            const auto at = Clock::now();
            if (count <= 0) continue;
            pending.append(bytes, static_cast<size_t>(count));
            const std::lock_guard<std::mutex> lock(mutex_);
            for (; pending.size() >= 5; pending.erase(0, 5))
                reports_.push_back({pending[2] != 0, at});
        }
    }

    int reader_ = -1;
    int keeper_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::thread thread_;
};

class TransmitTimingTest : public KovdTest {
protected:
    testsupport::TempFolder folder_{"kov-ptt-timing"};
    std::string Node() { return folder_.Path() + "/hidraw"; }
    std::vector<std::string> Ptt() { return {"--ptt", "cm108:" + Node()}; }

    // Held up by the load for long enough to stamp a frame late past the
    // settle time: the reason to run again, or "".
    std::string HeldUp() {
        const auto held = Radio().LongestHoldUp(1s);
        if (held < 10ms) return "";
        return "radiosim held up for " + std::to_string(held.count()) + " ms";
    }
    // Whether radiosim's VFO A comes to hold `hertz` (within 10 s): a frame
    // written takes effect once it has crossed the paced wire.
    bool StateReaches(int64_t hertz) {
        for (const auto end = Clock::now() + 10s; Clock::now() < end;) {
            if (Radio().State().Vfo('a').frequency == hertz) return true;
            std::this_thread::sleep_for(10ms);
        }
        return Radio().State().Vfo('a').frequency == hertz;
    }
    void WaitForDownloads(size_t count) {
        const auto limit = Clock::now() + 60s;
        while (CountOf(Radio().Traffic(), kStatusSent) < count && Clock::now() < limit)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(CountOf(Radio().Traffic(), kStatusSent), count) << Radio().TraceText();
    }
};

TEST_F(TransmitTimingTest, AKeyDuringTheFirstDownloadIsRefusedAtOnceAndNeverMadeLater) {
    KeyRecorder keys(Node());
    ASSERT_TRUE(StartRadio("ft990", kPacedLine));
    std::vector<std::string> args = {"--module", "kov_ft99", "--device", Radio().Device()};
    for (const std::string &arg : Ptt())
        args.push_back(arg);
    KovdProcess kovd(args, KovdProcess::Until::Listening);
    ASSERT_TRUE(kovd.Started()) << kovd.Log();
    LineClient client(kovd.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("T 1"), "RPRT -6\n");
    const auto answered = Clock::now();
    // The download that held the radio ended after the answer.
    WaitForDownloads(1);
    const auto downloaded = LastAt(Radio().TimedTraffic(), kStatusSent);
    ASSERT_TRUE(downloaded);
    EXPECT_LT(answered, *downloaded) << "the key waited for the download";
    EXPECT_EQ(client.Ask("f"), "14195000\n"); // serving now
    EXPECT_EQ(client.Ask("t"), "0\n");
    EXPECT_FALSE(keys.FirstKey()) << "keyed after the refusal";
}

TEST_F(TransmitTimingTest, AClientThatAsksForARefreshAndAKeyAndLeavesIsNeverKeyed) {
    KeyRecorder keys(Node());
    ASSERT_TRUE(StartRadio("ft990", kPacedLine));
    ASSERT_TRUE(StartKovd("kov_ft99", Ptt()));
    {
        LineClient leaving(Port());
        ASSERT_TRUE(leaving.Send("\\refresh\nT 1\n"));
    }
    // The refresh ran if kovd had begun it before the client went; it is
    // dropped otherwise.
    std::this_thread::sleep_for(300ms);
    if (CountOf(Radio().Traffic(), kStatusRequest) == 2) WaitForDownloads(2);
    LineClient client(Port());
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n"); // behind whatever kovd still had
    EXPECT_EQ(client.Ask("t"), "0\n");
    EXPECT_FALSE(keys.FirstKey()) << Kovd().Log();
}

TEST_F(TransmitTimingTest, TheKeyComesOnlyAfterTheTransmitFrameHasCrossedTheWire) {
    testsupport::RunJudgedByTheRadio(
        [&] {
            KeyRecorder keys(Node());
            ASSERT_TRUE(StartRadio("ft990", kPacedLine));
            ASSERT_TRUE(StartKovd("kov_ft99", Ptt()));
            LineClient client(Port());
            // In a row, as a program does: the transmit frame queues behind
            // the receive frame.
            ASSERT_TRUE(client.Send("F 14074000\nS 1 VFOB\nI 14076000\nT 1\n"));
            EXPECT_EQ(client.ReadLines(4), "RPRT 0\nRPRT 0\nRPRT 0\nRPRT 0\n");
            const auto limit = Clock::now() + 10s;
            while (!keys.FirstKey() && Clock::now() < limit)
                std::this_thread::sleep_for(5ms);
            const auto keyed = keys.FirstKey();
            ASSERT_TRUE(keyed);
            EXPECT_EQ(client.Ask("T 0"), "RPRT 0\n");
            EXPECT_EQ(client.Ask("f"), "14074000\n");
            // The tune back has crossed the wire too.
            const std::string back = FrequencyFrame(14074000);
            const auto until = Clock::now() + 10s;
            while (CountOf(Radio().Traffic(), back) < 2 && Clock::now() < until)
                std::this_thread::sleep_for(5ms);
            const auto traffic = Radio().TimedTraffic();
            const auto transmit = LastAt(traffic, FrequencyFrame(14076000));
            ASSERT_TRUE(transmit) << Radio().TraceText();
            EXPECT_GE(*keyed, *transmit)
                << "keyed "
                << std::chrono::duration_cast<std::chrono::microseconds>(*transmit - *keyed).count()
                << " us before the transmit frame had crossed";
            // Tuned back after the release.
            const auto tunedBack = LastAt(traffic, back);
            ASSERT_TRUE(tunedBack) << Radio().TraceText();
            EXPECT_GT(*tunedBack, *transmit) << Radio().TraceText();
        },
        [&] { return HeldUp(); });
}

TEST_F(TransmitTimingTest, AnotherClientsFrequencyWhileKeyedOnTheSplitWaitsForTheRelease) {
    KeyRecorder keys(Node());
    ASSERT_TRUE(StartRadio("ft990", kPacedLine));
    ASSERT_TRUE(StartKovd("kov_ft99", Ptt()));
    LineClient keyer(Port());
    LineClient other(Port());
    EXPECT_EQ(keyer.Ask("S 1 VFOB"), "RPRT 0\n");
    EXPECT_EQ(keyer.Ask("I 14076000"), "RPRT 0\n");
    EXPECT_EQ(keyer.Ask("T 1"), "RPRT 0\n");
    EXPECT_EQ(other.Ask("F 7074000"), "RPRT 0\n");
    EXPECT_EQ(other.Ask("f"), "14076000\n"); // what the radio holds: the transmission's
    EXPECT_EQ(other.Ask("l RAWSTR"), "100\n");
    // The radio is on the transmit frequency (its frame may still be taking
    // effect on a loaded machine); the trace below shows the other's set
    // came only after the release.
    EXPECT_TRUE(StateReaches(14076000)) << Radio().State().Text();
    EXPECT_EQ(keyer.Ask("T 0"), "RPRT 0\n");
    std::string frequency;
    const auto limit = Clock::now() + 10s;
    while (frequency != "7074000\n" && Clock::now() < limit) {
        std::this_thread::sleep_for(20ms);
        frequency = other.Ask("f");
    }
    EXPECT_EQ(frequency, "7074000\n");
    EXPECT_EQ(other.Ask("l RAWSTR"), "100\n");
    EXPECT_TRUE(StateReaches(7074000)) << Radio().State().Text();
    // On the line: the transmit frequency, the tune back, then the other's set.
    const std::vector<std::string> traffic = Radio().Traffic();
    const auto transmit = std::find(traffic.begin(), traffic.end(), FrequencyFrame(14076000));
    const auto set = std::find(traffic.begin(), traffic.end(), FrequencyFrame(7074000));
    ASSERT_NE(transmit, traffic.end()) << Radio().TraceText();
    ASSERT_NE(set, traffic.end()) << Radio().TraceText();
    EXPECT_LT(transmit, set);
    EXPECT_NE(std::find(transmit, set, FrequencyFrame(14195000)), set)
        << "tuned back before the other client's set";
}

// kovd writes a frame only while at most one other is still on the wire,
// and answers a set once it is written: the n-th answer of a burst cannot
// come before n - 2 frame times have passed since the burst was sent. A
// busy machine only makes the answers later. (The old kovd answered all of
// them at once and left the wire 1.4 s behind.)
TEST_F(TransmitTimingTest, ABurstOfFrequenciesIsAnsweredNoFasterThanTheWireTakesIt) {
    // The S-meter's reply is missed only when the load held the radio up
    // past the driver's read time-out: that run is made again.
    testsupport::RunJudgedByTheRadio(
        [&] {
            ASSERT_TRUE(StartRadio("ft990", kPacedLine));
            ASSERT_TRUE(StartKovd("kov_ft99"));
            LineClient client(Port());
            // Forty frames: radiosim stamps each frame from when it read it,
            // so on a loaded machine its lag behind the wire grows with every
            // frame of a long burst, and past the driver's 0.1 s read time-out
            // the S-meter's reply is missed. (The burst of 120 is the worker's
            // own test, over the fake driver.)
            constexpr int kBurst = 40;
            std::string burst;
            for (int i = 1; i <= kBurst; ++i)
                burst += "F " + std::to_string(14000000 + i * 100) + "\n";
            const auto sent = Clock::now();
            ASSERT_TRUE(client.Send(burst + "l RAWSTR\n"));
            EXPECT_EQ(client.ReadLines(kBurst, 60s), [] {
                std::string all;
                for (int i = 0; i < kBurst; ++i)
                    all += "RPRT 0\n";
                return all;
            }());
            const auto lastAnswered = Clock::now();
            EXPECT_EQ(client.ReadLines(1), "100\n"); // the S-meter right behind the burst
            EXPECT_GE(lastAnswered - sent, (kBurst - 2) * kFrame)
                << "answered " << kBurst << " sets in "
                << std::chrono::duration_cast<std::chrono::milliseconds>(lastAnswered - sent)
                       .count()
                << " ms, faster than the wire takes them";
            EXPECT_EQ(client.Ask("f"), "14004000\n");
            // The radio takes the last frame once it has crossed the wire.
            EXPECT_TRUE(StateReaches(14004000)) << Radio().State().Text();
        },
        [&] { return testsupport::HeldUpForAReadTimeOut(Radio(), {}); });
}

TEST_F(TransmitTimingTest, TenRefreshesFromClientsThatLeftMakeOneDownloadAtMost) {
    ASSERT_TRUE(StartRadio("ft990", kPacedLine));
    ASSERT_TRUE(StartKovd("kov_ft99"));
    LineClient client(Port());
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n"); // a reading from just before
    for (int i = 0; i < 10; ++i) {
        LineClient leaving(Port());
        ASSERT_TRUE(leaving.Send("\\refresh\n"));
    }
    // The S-meter is served all along: the reading from before the one
    // refresh that may have begun, then the radio's own.
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n");
    std::this_thread::sleep_for(500ms);
    if (CountOf(Radio().Traffic(), kStatusRequest) == 2) WaitForDownloads(2);
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(CountOf(Radio().Traffic(), kStatusRequest), 2U) << Radio().TraceText();
    EXPECT_EQ(client.Ask("l RAWSTR"), "100\n");
}

TEST_F(TransmitTimingTest, SplitCommandsDuringARefreshAreAnsweredBeforeItEnds) {
    KeyRecorder keys(Node());
    ASSERT_TRUE(StartRadio("ft990", kPacedLine));
    ASSERT_TRUE(StartKovd("kov_ft99", Ptt()));
    LineClient refresher(Port());
    LineClient client(Port());
    ASSERT_TRUE(refresher.Send("\\refresh\n"));
    const auto limit = Clock::now() + 30s;
    while (CountOf(Radio().Traffic(), kStatusRequest) < 2 && Clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(CountOf(Radio().Traffic(), kStatusRequest), 2U) << Radio().TraceText();
    EXPECT_EQ(client.Ask("S 1 VFOB"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("I 14076000"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("M USB 0"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("T 1"), "RPRT -6\n");
    EXPECT_EQ(client.Ask("T 0"), "RPRT 0\n");
    const auto answered = Clock::now();
    EXPECT_EQ(refresher.ReadLines(1, 60s), "RPRT 0\n");
    WaitForDownloads(2);
    const auto downloaded = LastAt(Radio().TimedTraffic(), kStatusSent);
    ASSERT_TRUE(downloaded);
    EXPECT_LT(answered, *downloaded) << "the commands waited for the download";
    EXPECT_EQ(client.Ask("s", 2), "1\nVFOB\n");
    EXPECT_EQ(client.Ask("i"), "14076000\n");
    EXPECT_EQ(client.Ask("t"), "0\n");
    EXPECT_FALSE(keys.FirstKey()) << "keyed by a T 1 refused during the refresh";
}

} // namespace
} // namespace kovdtest
