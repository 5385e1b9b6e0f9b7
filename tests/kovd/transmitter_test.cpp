// The transmitter's ways out, through the core and its worker over the fake
// driver and a CM108 line over the fake system: the keying client gone,
// another client's unkey, the line lost, the time limit (on a clock the
// test moves), shutdown; and the split's order: tuned before the key,
// unkeyed before the tune back, never keyed when the tune failed, never
// tuned back while the unkey failed; a transmit value turns split on.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "tests/kovd/ptt/fake_system.h"
#include "tests/support/fake_driver.h"
#include "tools/kovd/radio_service.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;
using fake::FakeDriver;

constexpr int32_t kReceive = 14074000;
constexpr int32_t kTransmit = 14076000;

// The fake system, each HID report also written down as "key at <the
// radio's frequency then>" or "unkey at ...".
class WitnessSystem final : public ptt::FakeSystem {
public:
    // Holds a reference to the fixture's pointer, not a copy of it: the fixture builds this before
    // Start makes the driver, when the pointer is still null. Once Start sets it, later reports
    // can be stamped with the radio's frequency.
    explicit WitnessSystem(FakeDriver *&driver) : driver_(driver) {}
    ssize_t Write(int fd, const void *data, size_t size) override {
        // The report goes to the fake first and is noted down when it was taken whole, so a write
        // that fails leaves no event behind.
        const ssize_t written = FakeSystem::Write(fd, data, size);
        if (written == static_cast<ssize_t>(size) && driver_ != nullptr) {
            const bool keyed = static_cast<const uint8_t *>(data)[2] != 0;
            events.push_back(std::string(keyed ? "key" : "unkey") + " at " +
                             std::to_string(driver_->radioVfos[0].frequency));
        }
        return written;
    }
    std::vector<std::string> events;

private:
    FakeDriver *&driver_;
};

class TransmitterTest : public ::testing::Test {
protected:
    void Start(bool withLine = true) {
        auto session = std::make_unique<FakeDriver>();
        driver_ = session.get();
        driver_->radioVfos[0].frequency = kReceive;
        driver_->radioVfos[0].mode = 1;
        ServiceOptions options;
        options.port = 3;
        // Kept short because ReleasedWhenTheLineIsLost submits nothing after the loss and has to
        // wait for the service to notice by itself.
        options.lineCheckPeriod = 5ms;
        if (withLine) {
            std::string why;
            ptt::LineSetting setting{ptt::LineKind::Cm108, "/dev/hidraw7", 3, false};
            options.transmit.line = ptt::TransmitLine::Open(setting, "", &why, {&system_, {}});
            ASSERT_NE(options.transmit.line, nullptr) << why;
        }
        options.transmit.limit = 300s;
        // Real time plus what the test has added, so the 300 s limit passes without being waited
        // for. The offset is atomic because the worker may read the clock while the test moves it.
        options.transmit.now = [this] { return std::chrono::steady_clock::now() + moved_.load(); };
        service_ = std::make_unique<RadioService>(io_, std::move(session), options);
        bool opened = false;
        service_->Start([&](const Reply &) { opened = true; });
        RunUntil([&] { return opened && State().phase == LinkPhase::Ready; });
        ASSERT_EQ(State().phase, LinkPhase::Ready);
        // Reports written while the line was opened are dropped; what a test finds later comes
        // after the start.
        system_.events.clear();
    }

    void TearDown() override {
        if (service_) service_->Stop();
    }

    // Runs the io_context in slices of 5 ms and looks at the condition between them. After 30 s it
    // gives up without failing anything, so the caller checks the outcome itself. Without restart,
    // a context that once ran out of work would return from run_for at once and handle nothing
    // more.
    template <typename Done> void RunUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            io_.restart();
            io_.run_for(5ms);
        }
    }

    // Turns the asynchronous Submit into a call that waits; a reply that stays out for 30 s
    // becomes a LinkDown error.
    Reply Do(Command command) {
        std::optional<Reply> reply;
        service_->Submit(std::move(command), [&](const Reply &r) { reply = r; });
        RunUntil([&] { return reply.has_value(); });
        return reply.value_or(Reply::Error(ReplyCode::LinkDown, "no reply"));
    }

    void KeyFor(uint64_t client) {
        ASSERT_TRUE(Do(SetPtt{true, client}).Ok());
        ASSERT_TRUE(State().transmit.keyed);
        ASSERT_EQ(State().transmit.keyedBy, client);
    }

    void ExpectReleased() {
        RunUntil([&] { return !State().transmit.keyed; });
        EXPECT_FALSE(State().transmit.keyed);
        ASSERT_FALSE(system_.events.empty());
        EXPECT_EQ(system_.events.back().rfind("unkey", 0), 0U) << system_.events.back();
    }

    const RadioState &State() const { return service_->State(); }

    // Members are destroyed from the last one up, so the service goes before the io_context and
    // the fake system it was built on.
    boost::asio::io_context io_;
    FakeDriver *driver_ = nullptr;
    WitnessSystem system_{driver_};
    std::atomic<std::chrono::seconds> moved_{0s};
    std::unique_ptr<RadioService> service_;
};

TEST_F(TransmitterTest, ReleasedWhenTheKeyingClientGoesNotAnother) {
    Start();
    KeyFor(7);
    service_->ClientLeft(8);
    EXPECT_TRUE(Do(ReadSMeter{}).Ok()); // behind the other client's going
    EXPECT_TRUE(State().transmit.keyed);
    service_->ClientLeft(7);
    ExpectReleased();
}

TEST_F(TransmitterTest, AnotherClientsUnkeyReleases) {
    Start();
    KeyFor(7);
    EXPECT_TRUE(Do(SetPtt{false, 8}).Ok());
    ExpectReleased();
}

TEST_F(TransmitterTest, ReleasedWhenTheLineIsLost) {
    Start();
    KeyFor(7);
    driver_->lineUp = false;
    ExpectReleased();
}

TEST_F(TransmitterTest, ReleasedAfterTheTimeLimit) {
    Start();
    KeyFor(7);
    // 299 s plus the real time since the key is still short of 300 s, so the key holds; 301 s is
    // past it, and then no command is needed for the release.
    moved_ = 299s;
    EXPECT_TRUE(Do(ReadSMeter{}).Ok()); // the limit is looked at before every command
    EXPECT_TRUE(State().transmit.keyed);
    moved_ = 301s;
    ExpectReleased();
}

TEST_F(TransmitterTest, ReleasedAtShutdown) {
    Start();
    KeyFor(7);
    // The events are read right after Stop with no RunUntil between, so the unkey must be written
    // by the time Stop returns. TearDown then calls Stop a second time.
    service_->Stop();
    ASSERT_FALSE(system_.events.empty());
    EXPECT_EQ(system_.events.back(), "unkey at " + std::to_string(kReceive));
}

TEST_F(TransmitterTest, SplitTunesBeforeTheKeyAndBackAfterTheUnkey) {
    Start();
    ASSERT_TRUE(Do(SetSplit{true}).Ok());
    ASSERT_TRUE(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).Ok());
    KeyFor(7);
    EXPECT_EQ(State().Current().frequency, kTransmit);
    ASSERT_TRUE(Do(SetPtt{false, 7}).Ok());
    // Were the key sent before the tune, the first event would read 14074000; were the tune back
    // sent before the unkey, the second would.
    const std::vector<std::string> expected = {"key at " + std::to_string(kTransmit),
                                               "unkey at " + std::to_string(kTransmit)};
    EXPECT_EQ(system_.events, expected);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kReceive);
    EXPECT_EQ(State().Current().frequency, kReceive);
}

// A tracker in duplex sets its uplink and never turns split on: the uplink
// turns it on, and the key transmits there, not on the downlink.
TEST_F(TransmitterTest, ATransmitFrequencyTurnsSplitOn) {
    Start();
    ASSERT_FALSE(State().transmit.split);
    ASSERT_TRUE(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).Ok());
    EXPECT_TRUE(State().transmit.split);
    EXPECT_EQ(State().transmit.txFrequency, kTransmit);
    KeyFor(7);
    ASSERT_TRUE(Do(SetPtt{false, 7}).Ok());
    const std::vector<std::string> expected = {"key at " + std::to_string(kTransmit),
                                               "unkey at " + std::to_string(kTransmit)};
    EXPECT_EQ(system_.events, expected);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kReceive);
    // Turned off, it stays off until a transmit value is set again.
    ASSERT_TRUE(Do(SetSplit{false}).Ok());
    KeyFor(7);
    ASSERT_TRUE(Do(SetPtt{false, 7}).Ok());
    EXPECT_EQ(system_.events.at(2), "key at " + std::to_string(kReceive));
    ASSERT_TRUE(Do(SetSplitValues{kTransmit + 10, std::nullopt, std::nullopt}).Ok());
    EXPECT_TRUE(State().transmit.split);
}

// A transmit mode alone turns split on too, on the receive frequency.
TEST_F(TransmitterTest, ATransmitModeTurnsSplitOnAtTheReceiveFrequency) {
    Start();
    ASSERT_TRUE(Do(SetSplitValues{std::nullopt, 2, std::nullopt}).Ok());
    EXPECT_TRUE(State().transmit.split);
    EXPECT_EQ(State().transmit.txFrequency, kReceive);
    KeyFor(7);
    EXPECT_EQ(driver_->radioVfos[0].mode, 2);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kReceive);
    ASSERT_TRUE(Do(SetPtt{false, 7}).Ok());
    EXPECT_EQ(driver_->radioVfos[0].mode, 1);
}

TEST_F(TransmitterTest, AFailedTuneKeysNothing) {
    Start();
    ASSERT_TRUE(Do(SetSplit{true}).Ok());
    ASSERT_TRUE(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).Ok());
    // This takes down the CAT side while the PTT line can still be written, so an empty event list
    // shows that the key was held back.
    driver_->lineUp = false;
    const Reply reply = Do(SetPtt{true, 7});
    EXPECT_FALSE(reply.Ok());
    EXPECT_FALSE(State().transmit.keyed);
    EXPECT_TRUE(system_.events.empty());
}

TEST_F(TransmitterTest, AFailedUnkeyIsNotTunedBack) {
    Start();
    ASSERT_TRUE(Do(SetSplit{true}).Ok());
    ASSERT_TRUE(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).Ok());
    KeyFor(7);
    system_.Fail("write", EIO, 0, true);
    // The line may still be keyed, so the state goes on saying so and the radio stays on 14076000:
    // tuning back now would move a live transmission to the receive frequency.
    EXPECT_FALSE(Do(SetPtt{false, 7}).Ok());
    EXPECT_TRUE(State().transmit.keyed);
    EXPECT_EQ(driver_->radioVfos[0].frequency, kTransmit);
}

TEST_F(TransmitterTest, WithoutALineNothingKeysAndSplitIsRefused) {
    Start(false);
    EXPECT_EQ(Do(SetPtt{true, 7}).code, ReplyCode::NotAvailable);
    EXPECT_EQ(Do(SetSplit{true}).code, ReplyCode::NotAvailable);
    EXPECT_EQ(Do(SetSplitValues{kTransmit, std::nullopt, std::nullopt}).code,
              ReplyCode::NotAvailable);
    EXPECT_FALSE(State().transmit.split);
    EXPECT_TRUE(Do(SetPtt{false, 7}).Ok());
    EXPECT_TRUE(State().transmit.line.empty());
    EXPECT_FALSE(State().transmit.keyed);
}

} // namespace
} // namespace kovd
