// The modules on a bad line: a radio that never answers, replies cut short,
// late or preceded by noise, and a line that hangs up mid-session. Every call
// must return with sane results; where the driver cannot know the true
// value, only sanity and consistency are asked for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

using Frames = std::vector<std::string>;

// Port 0 is a filler that OnPort replaces for the parameterised suites below; the plain tests name
// their port themselves.
const ModuleUnderTest kFt99{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", 0};
const ModuleUnderTest kFt73{"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", 0};

ModuleUnderTest OnPort(ModuleUnderTest module, int port) {
    module.port = port;
    return module;
}

using Ft990BadLine = EndToEndTest;
using Ft736rBadLine = EndToEndTest;

// ---- A silent radio -----------------------------------------------------
// One test per module: every read of kov_ft99's download waits out its
// 0.1 s time-out, some 9 s in all.

TEST_F(Ft990BadLine, SilentRadioLetsEveryCallReturnAndLeavesTheRecordEmpty) {
    // No repeat through RunJudgedByTheRadio: the radio never answers, so a slow machine cannot
    // turn a reply into a missed one.
    constexpr int kPort = 41;
    ASSERT_TRUE(StartRadio("ft990", kPort, Options(kNoPacingPause, {"--silent"})));
    LoadedModule ft99(KOV_FT99_MODULE_PATH);
    ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

    Ft990TransceiverRecord record{};
    uint32_t handle = 0;
    ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
    const Ft990TransceiverRecord openRecord = record;
    uint8_t vfo = 0xEE;
    EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
    // Nothing came, so both copies hold the open defaults.
    EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
    // The second call writes vfo even though the download brought nothing: 0xEE gives way to 0.
    EXPECT_EQ(vfo, 0);
    EXPECT_TRUE(SameRecord(record, openRecord));
    Ft990TransceiverRecord channel{};
    // The return value says nothing about the line: a channel that was never downloaded still
    // reports 1 and reads as an empty one.
    EXPECT_EQ(ft99.QueryMemory(handle, 0, &channel), 1u);
    EXPECT_EQ(ChannelOf(channel), RadioChannel{});
    EXPECT_EQ(ft99.QuerySMeter(handle), 0.0f);
    // The radio still hears what it is told.
    EXPECT_EQ(ft99.SetFrequency(handle, 3573000), 1u);
    EXPECT_EQ(ft99.Close(handle), 1u);
    EXPECT_EQ(ft99.GetLastError(), 0u);

    ASSERT_EQ(Radio().Finish(), 0);
    // One status request for two status queries and a memory query: a download that brought
    // nothing is not tried again. 3,573,000 Hz is 357,300 steps, sent as 00 73 35 00.
    EXPECT_EQ(Radio().Traffic(),
              (Frames{"<- 00 00 00 00 00", "<- 00 00 00 01 0E", "<- 00 00 00 01 04",
                      "<- 00 00 00 00 10", "-> status request, no reply (silent radio)",
                      "<- 00 00 00 00 F7", "-> S-meter request, no reply (silent radio)",
                      "<- 00 73 35 00 0A", "<- 00 00 00 00 80"}));
    EXPECT_EQ(Radio().State().Vfo('a').frequency, 3573000);
}

TEST_F(Ft736rBadLine, SilentRadioLetsEveryCallReturn) {
    constexpr int kPort = 42;
    ASSERT_TRUE(StartRadio("ft736r", kPort, {"--silent"}));
    LoadedModule ft73(KOV_FT73_MODULE_PATH);
    ASSERT_TRUE(ft73.Loaded()) << ft73.Error();

    Ft736TransceiverRecord record{};
    uint32_t handle = 0;
    ASSERT_EQ(ft73.Open(&handle, kPort, &record), 1u);
    // The meter is asked before and after the settings: a missing reply gives 0 each time, and the
    // frames sent in between must still go out whole.
    EXPECT_EQ(ft73.QuerySMeter(handle), 0.0f);
    EXPECT_EQ(ft73.SetFrequency(handle, 144390000), 1u);
    EXPECT_EQ(ft73.SetMode(handle, 1), 1u);
    EXPECT_EQ(ft73.QuerySMeter(handle), 0.0f);
    EXPECT_EQ(ft73.Close(handle), 1u);
    EXPECT_EQ(ft73.GetLastError(), 0u);

    ASSERT_EQ(Radio().Finish(), 0);
    // FramesOf drops the trace's notes on the missing replies and leaves the frames. 144,390,000
    // Hz is 14,439,000 steps; the pairs 14 43 90 00 in binary, lowest first, are 00 5A 2B 0E.
    EXPECT_EQ(
        FramesOf(Radio().Traffic()),
        (Frames{"<- 00 00 00 00 00", "<- 00 00 00 00 88", "<- 00 00 00 00 F7", "<- 00 5A 2B 0E 0A",
                "<- 01 00 00 00 0C", "<- 00 00 00 00 F7", "<- 00 00 00 00 80"}));
    const RadioState state = Radio().State();
    EXPECT_EQ(state.Number("frequency", "", "frequency"), 144390000);
    EXPECT_EQ(state.Number("frequency", "", "mode"), 1);
}

// ---- Short replies --------------------------------------------------------

TEST_F(Ft990BadLine, ShortStatusReplyKeepsWhatArrivedAndLeavesTheLineInStep) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 43;
            // Channel 86 is block 89, which starts at byte 5 + 89 x 16 = 1429 of the
            // reply: cut 7 bytes into it, it gets its frequency, switches and offset
            // but neither mode nor filter, and channels 87 to 89 get nothing.
            const RadioChannel kVfoA{21074000, 2, 1, -500, 1, 1};
            const RadioChannel kVfoB{3573000, 1, 2, 700, 0, 0};
            const RadioChannel kChannel85{7074000, 3, 1, 120, 0, 1};
            // Mode 4 and filter 2 are not zero, so losing them to the cut shows.
            const RadioChannel kChannel86{14074000, 4, 2, -120, 1, 0};
            // The full reply is 5 + 93 x 16 = 1493 bytes. Three blocks come before channel 0, so
            // channel 85 is block 88, whose last byte is number 1428, and it arrives whole.
            ASSERT_TRUE(StartRadio(
                "ft990", kPort, Options(kNoPacingPause, {"--cut-reply", "1436", "--smeter", "77"}),
                Ft990Seed({{"vfo a", kVfoA},
                           {"vfo b", kVfoB},
                           {"memory 85", kChannel85},
                           {"memory 86", kChannel86},
                           {"memory 87", {28074000, 5, 3, 60, 1, 0}}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            uint8_t vfo = 0;
            // This call takes the cut reply and still reports 1; the queries after it read the
            // copies made from what arrived.
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            record.Vfo.Value = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoA);
            record.Vfo.Value = 1;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_EQ(ChannelOf(record), kVfoB);

            // The last whole channel, the one cut inside its block, the first one lost and the
            // last of all. Channel 87 is seeded, so an empty result proves that nothing of it came
            // through.
            const struct {
                uint32_t channel;
                RadioChannel expected;
            } kChannels[] = {{85, kChannel85},
                             {86,
                              {kChannel86.frequency, 0, 0, kChannel86.clarifier, kChannel86.switchA,
                               kChannel86.switchB}},
                             {87, {}},
                             {89, {}}};
            for (const auto &c : kChannels) {
                Ft990TransceiverRecord channel{};
                EXPECT_EQ(ft99.QueryMemory(handle, c.channel, &channel), 1u);
                EXPECT_EQ(ChannelOf(channel), c.expected) << "channel " << c.channel;
            }
            // No stray bytes are left to spoil the next reply.
            EXPECT_EQ(ft99.QuerySMeter(handle), SMeterValue(77));
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const Frames traffic = Radio().Traffic();
            // Guards the index below: entries 0 to 2 are the opening frames, 3 the status request
            // and 4 the note on its reply.
            ASSERT_GE(traffic.size(), 5u);
            EXPECT_EQ(traffic[4], "-> status request, 1436 of 1493 bytes sent (reply cut)");
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

// One case is a module on its own port, the length its S-meter reply is cut to, and the reading to
// expect. The length is text because it serves both as radiosim's option and as part of the test
// name.
struct ShortSMeterCase {
    ModuleUnderTest module;
    const char *cut;
    int reading; // what the driver reads
};

// GoogleTest finds this by argument-dependent lookup and prints it for the parameter instead of
// the raw bytes of the struct.
void PrintTo(const ShortSMeterCase &c, std::ostream *out) {
    *out << c.module.name << " cut to " << c.cut;
}

// GoogleTest needs names that are unique and made of letters, digits and underscores; module and
// cut length give that, such as kov_ft99_cut_to_4.
std::string ShortSMeterCaseName(const ::testing::TestParamInfo<ShortSMeterCase> &info) {
    return std::string(info.param.module.name) + "_cut_to_" + info.param.cut;
}

// EndToEndTest brings the radio and its trace on failure, WithParamInterface brings GetParam; the
// test body below uses both.
class ShortSMeterReply : public EndToEndTest,
                         public ::testing::WithParamInterface<ShortSMeterCase> {};

// The reply has five bytes with the reading in the fourth. Cut to 4 it still delivers the 200; cut
// to 3 that byte is missing and the driver gives SMeterValue(0).
TEST_P(ShortSMeterReply, ReadsTheFourthByteIfItCameAndZeroIfNot) {
    RunJudgedByTheRadio(
        [&] {
            const ShortSMeterCase &c = GetParam();
            ASSERT_TRUE(StartRadio(c.module.radio, c.module.port,
                                   {"--cut-reply", c.cut, "--smeter", "200"}));
            LoadedModule driver(c.module.path);
            ASSERT_TRUE(driver.Loaded()) << driver.Error();

            // The union has room for either module's record, so one test body can open both.
            HostRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(driver.Open(&handle, static_cast<uint8_t>(c.module.port), &record), 1u);
            EXPECT_EQ(driver.QuerySMeter(handle), SMeterValue(c.reading));
            EXPECT_EQ(driver.QuerySMeter(handle), SMeterValue(c.reading));
            EXPECT_EQ(driver.SetFrequency(handle, 50000000), 1u);
            EXPECT_EQ(driver.Close(handle), 1u);
            ASSERT_EQ(Radio().Finish(), 0);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

// Cuts to 4 and 3 lie on either side of the byte that matters, for each module; all four instances
// have ports of their own.
INSTANTIATE_TEST_SUITE_P(EndToEnd, ShortSMeterReply,
                         ::testing::Values(ShortSMeterCase{OnPort(kFt99, 44), "4", 200},
                                           ShortSMeterCase{OnPort(kFt99, 45), "3", 0},
                                           ShortSMeterCase{OnPort(kFt73, 46), "4", 200},
                                           ShortSMeterCase{OnPort(kFt73, 47), "3", 0}),
                         ShortSMeterCaseName);

// ---- Late replies ---------------------------------------------------------
// A reply that starts 0.25 s after its request: the first reads time out
// and the rest of the reply lands out of place.

const std::vector<std::string> kLateReply = {"--reply-delay-ms", "250"};

TEST_F(Ft990BadLine, LateStatusReplyGivesASaneConsistentRecord) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 48;
            // With 0.1 s per read, two reads run out before the reply starts at 0.25 s. Later
            // bytes may then land in the wrong fields, so the seeded values are not expected back
            // and the checks ask only for possible ones.
            ASSERT_TRUE(StartRadio("ft990", kPort, Options(kNoPacingPause, kLateReply),
                                   Ft990Seed({{"vfo a", {14195000, 1, 2, -300, 1, 0}},
                                              {"memory 89", {29999990, 11, 1, 9999, 0, 0}}})));
            LoadedModule ft99(KOV_FT99_MODULE_PATH);
            ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

            Ft990TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
            const Ft990TransceiverRecord openRecord = record;
            uint8_t vfo = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);

            Ft990TransceiverRecord copies[2];
            for (int v : {0, 1}) {
                record.Vfo.Value = v;
                EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
                EXPECT_EQ(vfo, v);
                EXPECT_EQ(record.Vfo.Value, v);
                ExpectSaneFt990Record(record, openRecord);
                // QueryFrequency must give the frequency of the copy that was just chosen,
                // whatever the late reply put there.
                EXPECT_EQ(ft99.QueryFrequency(handle), record.Frequency.Value);
                copies[v] = record;
            }
            // Asking for A again after B was served shows that neither late bytes nor the other
            // copy changed it.
            record.Vfo.Value = 0;
            EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
            EXPECT_TRUE(SameRecord(record, copies[0]))
                << "the copy does not change between queries";

            // What is read here may belong to the late status reply or to this request's own, so
            // only the range of one scaled byte is sure.
            ExpectPossibleReading(ft99.QuerySMeter(handle));
            EXPECT_EQ(ft99.SetFrequency(handle, 7074000), 1u);
            EXPECT_EQ(ft99.QueryFrequency(handle), 7074000);
            EXPECT_EQ(ft99.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            // Four status queries, one request: a download that came late is kept as it is and not
            // repeated.
            EXPECT_EQ(FramesOf(Radio().Traffic()),
                      (Frames{"<- 00 00 00 00 00", "<- 00 00 00 01 0E", "<- 00 00 00 01 04",
                              "<- 00 00 00 00 10", "<- 00 00 00 00 F7", "<- 00 74 70 00 0A",
                              "<- 00 00 00 00 80"}));
            EXPECT_EQ(Radio().State().Vfo('a').frequency, 7074000);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

TEST_F(Ft736rBadLine, LateSMeterReplyStillReturnsAndTheSessionGoesOn) {
    RunJudgedByTheRadio(
        [&] {
            constexpr int kPort = 49;
            ASSERT_TRUE(StartRadio("ft736r", kPort, Options(kLateReply, {"--smeter", "200"})));
            LoadedModule ft73(KOV_FT73_MODULE_PATH);
            ASSERT_TRUE(ft73.Loaded()) << ft73.Error();

            Ft736TransceiverRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(ft73.Open(&handle, kPort, &record), 1u);
            // A reply that comes too late for its own poll can be met by the next one, so the
            // checks do not insist on 200, only on a possible reading.
            for (int poll = 0; poll < 3; ++poll)
                ExpectPossibleReading(ft73.QuerySMeter(handle));
            EXPECT_EQ(ft73.SetFrequency(handle, 145000000), 1u);
            EXPECT_EQ(ft73.SetMode(handle, 2), 1u);
            EXPECT_EQ(ft73.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const RadioState state = Radio().State();
            EXPECT_EQ(state.Number("frequency", "", "frequency"), 145000000);
            EXPECT_EQ(state.Number("frequency", "", "mode"), 2);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

// ---- Noise ------------------------------------------------------------------

class NoisyLine : public EndToEndTest, public ::testing::WithParamInterface<ModuleUnderTest> {};

// Without the dropping of old bytes the first burst would pass for the second reply: the poll that
// should give 30 would read noise, and later polls would lag behind their replies.
TEST_P(NoisyLine, SMeterReadsEveryReplyInStepAfterStrayBytesAndTheSessionGoesOn) {
    RunJudgedByTheRadio(
        [&] {
            const ModuleUnderTest &module = GetParam();
            // Five stray bytes, one reply's worth, after the first and the third
            // reply; the radio's reading goes 10, 30, 50, 70.
            ASSERT_TRUE(StartRadio(module.radio, module.port,
                                   {"--noise-burst", "1:5", "--noise-burst", "3:5", "--smeter",
                                    "10", "--smeter-step", "20"}));
            LoadedModule driver(module.path);
            ASSERT_TRUE(driver.Loaded()) << driver.Error();

            HostRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(driver.Open(&handle, static_cast<uint8_t>(module.port), &record), 1u);
            // Each request drops what is waiting, so every poll reads its own reply.
            for (int reading : {10, 30, 50, 70})
                EXPECT_EQ(driver.QuerySMeter(handle), SMeterValue(reading))
                    << "reading " << reading;
            EXPECT_EQ(driver.SetFrequency(handle, 28074000), 1u);
            EXPECT_EQ(driver.QueryFrequency(handle), 28074000);
            EXPECT_EQ(driver.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const RadioState state = Radio().State();
            // The simulated FT-990 keeps a frequency per VFO, the FT-736R a single one. The
            // std::string makes == compare the text; two char pointers would compare addresses.
            const int64_t radioFrequency = std::string(module.radio) == "ft990"
                                               ? state.Vfo('a').frequency
                                               : state.Number("frequency", "", "frequency");
            EXPECT_EQ(radioFrequency, 28074000);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, NoisyLine,
                         ::testing::Values(OnPort(kFt99, 50), OnPort(kFt73, 51)), ModuleName);

// ---- Hang-up ------------------------------------------------------------------

TEST_F(Ft990BadLine, HangUpOnTheStatusRequestFaultsTheReadsAndLaterCallsReturn) {
    constexpr int kPort = 52;
    // The fourth frame is the status request: it gets no reply, the line goes.
    ASSERT_TRUE(
        StartRadio("ft990", kPort, Options(kNoPacingPause, {"--hangup-after-frames", "4"})));
    LoadedModule ft99(KOV_FT99_MODULE_PATH);
    ASSERT_TRUE(ft99.Loaded()) << ft99.Error();

    Ft990TransceiverRecord record{};
    uint32_t handle = 0;
    ASSERT_EQ(ft99.Open(&handle, kPort, &record), 1u);
    const Ft990TransceiverRecord openRecord = record;
    uint8_t vfo = 0xEE;
    // This call sends the fourth frame and loses the line, yet reports 1; the next one is served
    // from the copies, still at their open defaults.
    EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
    EXPECT_EQ(ft99.QueryStatus(handle, &vfo, &record), 1u);
    EXPECT_EQ(vfo, 0);
    EXPECT_TRUE(SameRecord(record, openRecord)) << "nothing was read";

    // Writes fail now; the copy takes the value all the same.
    EXPECT_EQ(ft99.SetFrequency(handle, 14250000), 1u);
    EXPECT_EQ(ft99.QueryFrequency(handle), 14250000);
    // The return value does not show whether the frame went out: the traffic below has none for
    // this call.
    EXPECT_EQ(ft99.SetMemory(handle, 3, &record), 1u);
    EXPECT_EQ(ft99.QuerySMeter(handle), 0.0f) << "no request went out, so no reading";
    EXPECT_EQ(ft99.Close(handle), 1u) << "closing the port still succeeds";
    EXPECT_EQ(ft99.GetLastError(), 0u);

    ASSERT_EQ(Radio().Finish(), 0);
    EXPECT_EQ(Radio().Traffic(), (Frames{"<- 00 00 00 00 00", "<- 00 00 00 01 0E",
                                         "<- 00 00 00 01 04", "<- 00 00 00 00 10"}));
    // The trace must name the hang-up, so that the silence is known to come from the option and
    // not from a radio that ended early.
    EXPECT_NE(Radio().TraceText().find("hanging up after 4 frames"), std::string::npos);
    // 14,250,000 Hz reached the driver's copy only; the radio keeps the frequency it started with.
    EXPECT_EQ(Radio().State().Vfo('a').frequency, 14195000);
}

TEST_F(Ft736rBadLine, HangUpMidSessionLetsLaterCallsReturn) {
    constexpr int kPort = 53;
    // Open sends two frames, so the third one, the frequency, is the last to arrive.
    ASSERT_TRUE(StartRadio("ft736r", kPort, {"--hangup-after-frames", "3"}));
    LoadedModule ft73(KOV_FT73_MODULE_PATH);
    ASSERT_TRUE(ft73.Loaded()) << ft73.Error();

    Ft736TransceiverRecord record{};
    uint32_t handle = 0;
    ASSERT_EQ(ft73.Open(&handle, kPort, &record), 1u);
    EXPECT_EQ(ft73.SetFrequency(handle, 145000000), 1u); // the third frame
    // The line is gone by now: this reports 1 and changes the driver's copy, but the radio never
    // sees it.
    EXPECT_EQ(ft73.SetMode(handle, 2), 1u);
    EXPECT_EQ(ft73.QueryMode(handle), 2);
    EXPECT_EQ(ft73.QuerySMeter(handle), 0.0f);
    EXPECT_EQ(ft73.QuerySMeter(handle), 0.0f);
    uint8_t vfo = 0;
    // The status comes from the driver's copy, so it shows the frequency that arrived and also the
    // mode that did not.
    EXPECT_EQ(ft73.QueryStatus(handle, &vfo, &record), 1u);
    EXPECT_EQ(record.Frequency.Value, 145000000);
    EXPECT_EQ(record.Mode.Value, 2);
    EXPECT_EQ(ft73.Close(handle), 1u);
    EXPECT_EQ(ft73.GetLastError(), 0u);

    ASSERT_EQ(Radio().Finish(), 0);
    EXPECT_EQ(Radio().Traffic(),
              (Frames{"<- 00 00 00 00 00", "<- 00 00 00 00 88", "<- 00 00 32 0E 0A"}));
    const RadioState state = Radio().State();
    EXPECT_EQ(state.Number("frequency", "", "frequency"), 145000000);
    EXPECT_EQ(state.Number("frequency", "", "mode"), 4) << "the mode frame came too late";
}

} // namespace
} // namespace e2e
