// The radio service in process over the fake driver, its loop on the
// test's thread: commands, bounds, the change feed, S-meter polling on
// demand, and which VFO the FT-990's sets may reach.
#include "tools/kovd/radio_service.h"

#include <gtest/gtest.h>

#include "tests/kovd/fake_radio_loop.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;
using fake::FakeDriver;
using kovdtest::FakeRadioLoop;

// A channel on the radio: frequency, mode and filter.
hostlib::ChannelFields Fields(int32_t hertz, int32_t mode, int32_t filter = 0) {
    hostlib::ChannelFields fields;
    fields.frequency = hertz;
    fields.mode = mode;
    fields.filter = filter;
    return fields;
}

class RadioServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Open([](FakeDriver &radio) { radio.radioVfos[0] = Fields(14195000, 1); });
    }

    // The FT-990 as `seed` leaves it, and the service on it, open and
    // downloaded, with the radio taken to have `radioVfo` selected.
    void Open(const std::function<void(FakeDriver &)> &seed, int radioVfo = 0) {
        auto driver = kovdtest::FakeWithNamesOf(FakeDriver::Radio::Ft990, KOV_FT99_MODULE_PATH);
        seed(*driver);
        ServiceOptions options;
        options.port = 9;
        options.smeterPeriod = 20ms;
        options.readingToDb = [](float reading) { return reading - 100.0; };
        options.radioVfo = radioVfo;
        ASSERT_TRUE(loop_.Open(std::move(driver), options));
        service_ = &loop_.Service();
    }

    Reply SubmitAndWait(Command command) { return loop_.SubmitAndWait(std::move(command)); }
    template <typename Done> void RunUntil(Done done, std::chrono::seconds limit) {
        loop_.RunUntil(done, limit);
    }
    FakeDriver &Radio() { return loop_.Driver(); }

    // The service stopped as kovd stops it: the port closed last.
    void Finish() {
        service_->Stop();
        ASSERT_FALSE(Radio().calls.empty());
        EXPECT_EQ(Radio().calls.back(), "close");
    }

    FakeRadioLoop loop_;
    RadioService *service_ = nullptr;
};

TEST_F(RadioServiceTest, StateAfterOpenComesFromTheRecordAndTheDownload) {
    const RadioState &state = service_->State();
    EXPECT_EQ(state.phase, LinkPhase::Ready);
    EXPECT_EQ(state.moduleName, "kov_ft99");
    EXPECT_EQ(state.bounds.frequencyHigh, 29999999);
    EXPECT_EQ(state.bounds.clarifierLow, -9999);
    EXPECT_EQ(state.bounds.vfoCount, 2);
    EXPECT_EQ(state.bounds.modeCount, 12);
    EXPECT_EQ(state.bounds.filterCount, 4);
    // Must be fatal, as the next line indexes the vector.
    ASSERT_EQ(state.vfos.size(), 2u);
    EXPECT_EQ(state.vfos[0].frequency, 14195000);
    EXPECT_EQ(state.memories.size(), 90u);
    // Index 11 is the last of the 12 modes, so a name table cut short makes at() throw.
    EXPECT_EQ(state.names.modes.at(11), "PKT(FM)");
}

TEST_F(RadioServiceTest, SetsReachTheRadioAndTheFeedOutOfBoundsOnesDoNot) {
    std::vector<Change> changes;
    auto subscription =
        service_->Subscribe([&](const RadioState &, const Change &c) { changes.push_back(c); });
    const uint64_t before = service_->State().version;

    const std::vector<std::pair<Command, ReplyCode>> refused = {
        {SetFrequency{30000000}, ReplyCode::InvalidArgument},
        {SetFrequency{-1}, ReplyCode::InvalidArgument},
        {SetFrequency{9}, ReplyCode::InvalidArgument}, // 0 Hz on the radio's 10 Hz steps
        {MemoryWrite{3, Channel{5, 1, 0, 0, false, false}}, ReplyCode::InvalidArgument},
        {SetMode{12, std::nullopt}, ReplyCode::InvalidArgument},
        {SetMode{1, 4}, ReplyCode::InvalidArgument},
        {SetClarifier{10000}, ReplyCode::InvalidArgument},
        {SelectVfo{2}, ReplyCode::InvalidArgument},
        {MemoryRead{90}, ReplyCode::InvalidArgument},
        {MemoryRecall{-1}, ReplyCode::InvalidArgument},
        {MemoryRecall{13}, ReplyCode::InvalidArgument}, // empty: nothing to recall
    };
    for (const auto &[command, code] : refused)
        EXPECT_EQ(SubmitAndWait(command).code, code) << DescribeCommand(command);
    EXPECT_EQ(service_->State().version, before);

    // Below the 10 Hz step the radio drops the digit, and so does kovd.
    EXPECT_TRUE(SubmitAndWait(SetFrequency{7074009}).Ok());
    EXPECT_TRUE(SubmitAndWait(SetClarifier{-250}).Ok());
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, std::nullopt}).Ok());
    const RadioState &state = service_->State();
    EXPECT_EQ(state.Current().frequency, 7074000);
    EXPECT_EQ(state.Current().clarifier, -250);
    EXPECT_EQ(state.memories.at(12).frequency, 7074000);
    EXPECT_GT(state.version, before);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().kind, ChangeKind::Vfo);
    EXPECT_EQ(changes.back().kind, ChangeKind::Memory);
    EXPECT_EQ(changes.back().index, 12);

    // A dropped subscription hears nothing more.
    const size_t heard = changes.size();
    subscription = RadioService::Subscription();
    EXPECT_TRUE(SubmitAndWait(SetFrequency{7075000}).Ok());
    EXPECT_EQ(changes.size(), heard);

    Finish();
    EXPECT_EQ(Radio().Memory(12).frequency, 7074000);
    EXPECT_EQ(Radio().radioVfos[0].frequency, 7075000);
}

TEST_F(RadioServiceTest, SMeterIsPolledOnlyWhileSomeoneWatches) {
    int readings = 0;
    auto subscription = service_->Subscribe([&](const RadioState &state, const Change &c) {
        if (c.kind != ChangeKind::SMeter) return;
        ++readings;
        EXPECT_TRUE(state.smeter.valid);
        EXPECT_EQ(state.smeter.raw, 100); // the fake's reading, 78.43
        EXPECT_NEAR(state.smeter.dbOverS9, 78.43 - 100.0, 0.01);
    });
    loop_.RunFor(300ms);
    EXPECT_EQ(readings, 0);
    {
        auto interest = service_->WatchSMeter();
        RunUntil([&] { return readings >= 3; }, 30s);
        EXPECT_GE(readings, 3);
    }
    // One reading may have been under way when the interest ended.
    loop_.RunFor(200ms);
    const int after = readings;
    loop_.RunFor(500ms);
    EXPECT_EQ(readings, after);
}

// The FT-990's sets reach the VFO selected on the radio itself, whichever
// the driver's copy is: kovd makes them only while that VFO is its current
// one, and files nothing under the other.
void BothVfos(FakeDriver &radio) {
    radio.radioVfos = {Fields(14074000, 1, 0), Fields(7050000, 0, 1)};
    radio.StoreMemory(5, Fields(10136000, 3, 2));
}

class RadioVfoTest : public RadioServiceTest {
protected:
    void SetUp() override {}

    void ExpectRadioHolds(int64_t a, int64_t b) {
        Finish();
        EXPECT_EQ(Radio().radioVfos[0].frequency, a);
        EXPECT_EQ(Radio().radioVfos[1].frequency, b);
    }
};

TEST_F(RadioVfoTest, OnARadioOnVfoAVfoBIsReadFromTheDownloadAndNeverSet) {
    Open(BothVfos);
    EXPECT_EQ(service_->State().currentVfo, 0);
    EXPECT_EQ(service_->State().radioVfo, 0);
    ASSERT_TRUE(SubmitAndWait(SelectVfo{1}).Ok());
    EXPECT_EQ(service_->State().Current().frequency, 7050000);
    // Each of these would reach VFO A on the radio, or store it.
    const std::vector<Command> refused = {SetFrequency{3600000},
                                          SetMode{3, std::nullopt},
                                          SetFilter{2},
                                          SetClarifier{-100},
                                          MemoryWrite{12, std::nullopt},
                                          MemoryWrite{12, Channel{3600000, 0, 0, 0}},
                                          MemoryRecall{5}};
    for (const Command &command : refused) {
        const Reply reply = SubmitAndWait(command);
        EXPECT_EQ(reply.code, ReplyCode::NotAvailable) << DescribeCommand(command);
        EXPECT_NE(reply.message.find("only on the VFO it has selected itself, VFO A"),
                  std::string::npos)
            << reply.message;
    }
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 14074000);
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 7050000);
    EXPECT_EQ(service_->State().memories.at(12).frequency, 0);
    // Back on the radio's VFO, a set is made and filed under it.
    ASSERT_TRUE(SubmitAndWait(SelectVfo{0}).Ok());
    ASSERT_TRUE(SubmitAndWait(SetFrequency{3600000}).Ok());
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 3600000);
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 7050000);
    ExpectRadioHolds(3600000, 7050000);
}

TEST_F(RadioVfoTest, ARadioOnVfoBIsServedOnVfoBWhenKovdIsToldSo) {
    Open(BothVfos, 1); // the radio on VFO B
    EXPECT_EQ(service_->State().currentVfo, 1);
    EXPECT_EQ(service_->State().Current().frequency, 7050000);
    ASSERT_TRUE(SubmitAndWait(SetFrequency{3600000}).Ok());
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, std::nullopt}).Ok());
    EXPECT_EQ(service_->State().vfos.at(1).frequency, 3600000);
    EXPECT_EQ(service_->State().vfos.at(0).frequency, 14074000);
    EXPECT_EQ(service_->State().memories.at(12).frequency, 3600000);
    ASSERT_TRUE(SubmitAndWait(SelectVfo{0}).Ok());
    EXPECT_EQ(SubmitAndWait(SetFrequency{3700000}).code, ReplyCode::NotAvailable);
    ExpectRadioHolds(14074000, 3600000);
    EXPECT_EQ(Radio().Memory(12).frequency, 3600000);
}

// Every command that carries a frequency is held to the FT-990's 100 kHz to
// 30 MHz; the refusal names the range, and nothing reaches the radio.
TEST_F(RadioServiceTest, FrequenciesTheRadioCannotTuneAreRefusedWithItsRange) {
    const std::vector<Command> refused = {
        SetFrequency{10},
        SetFrequency{50000},
        SetFrequency{99999},
        SetFrequency{30000000},
        SetSplitValues{10, std::nullopt, std::nullopt},
        SetSplitValues{30000000, std::nullopt, std::nullopt},
        MemoryWrite{12, Channel{50000, 1, 0, 0}},
        MemoryWrite{12, Channel{30000000, 1, 0, 0}},
    };
    for (const Command &command : refused) {
        const Reply reply = SubmitAndWait(command);
        EXPECT_EQ(reply.code, ReplyCode::InvalidArgument) << DescribeCommand(command);
        EXPECT_NE(reply.message.find("outside what the radio tunes: 0.1 to 29.99999 MHz"),
                  std::string::npos)
            << reply.message;
    }
    EXPECT_TRUE(SubmitAndWait(SetFrequency{100000}).Ok());
    EXPECT_EQ(service_->State().Current().frequency, 100000);
    // The empty channel stays a store of its own.
    EXPECT_TRUE(SubmitAndWait(MemoryWrite{12, Channel{0, 1, 0, 0}}).Ok());
    EXPECT_EQ(service_->State().memories.at(12).frequency, 0);
    Finish();
    EXPECT_EQ(Radio().radioVfos[0].frequency, 100000);
}

} // namespace
} // namespace kovd
