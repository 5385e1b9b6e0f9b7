// The protocol as a raw client meets it, in process over the fake driver:
// reply forms, several commands on a line, hostile input, an overlong
// line, many clients coming and going, two clients on one radio.
#include <algorithm>
#include <memory>
#include <vector>

#include "tests/kovd/rigctld/rigctld_in_process.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;
using fake::FakeDriver;

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto driver = FakeWithNamesOf(FakeDriver::Radio::Ft990, KOV_FT99_MODULE_PATH);
        // Frequency, clarifier, switches, mode, filter.
        driver->radioVfos = {hostlib::ChannelFields{14195000, 0, 0, 0, 1, 0},
                             hostlib::ChannelFields{7050000, 0, 0, 0, 0, 0}};
        driver->StoreMemory(4, {10100000, 50, 0, 0, 3, 2});
        ASSERT_TRUE(door_.Open(std::move(driver)));
    }

    // The frequencies the door's sets wrote to the radio, in order.
    std::vector<int32_t> FrequenciesSet() {
        std::vector<int32_t> set;
        for (const FakeDriver::FrameOnWire &frame : door_.Driver().frames)
            if (frame.code == ITEM_FREQUENCY) set.push_back(frame.value);
        return set;
    }

    RigctldInProcess door_;
};

struct Exchange {
    std::string line;
    std::string reply; // exact, all lines
};

int LinesIn(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

void ExpectExchanges(LoopClient &client, const std::vector<Exchange> &exchanges) {
    for (const Exchange &e : exchanges)
        EXPECT_EQ(client.Ask(e.line, LinesIn(e.reply)), e.reply) << "after: " << e.line;
}

TEST_F(ProtocolTest, DefaultAndExtendedReplyForms) {
    LoopClient client(door_);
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
    LoopClient client(door_);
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
    EXPECT_EQ(FrequenciesSet(), (std::vector<int32_t>{14074000, 7074000, 3500000}));
}

TEST_F(ProtocolTest, BadInputGetsAnErrorAndTheSessionGoesOn) {
    LoopClient client(door_);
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
    EXPECT_TRUE(FrequenciesSet().empty());
}

TEST_F(ProtocolTest, OverlongLineClosesOnlyThatConnection) {
    LoopClient other(door_);
    LoopClient client(door_);
    ASSERT_TRUE(client.Connected() && other.Connected());
    ASSERT_TRUE(client.Send(std::string(5000, 'F')));
    EXPECT_TRUE(client.WaitClosed());
    // A line of just under the limit is answered.
    LoopClient patient(door_);
    EXPECT_EQ(patient.Ask("F" + std::string(4000, ' ') + "7074000"), "RPRT 0\n");
    EXPECT_EQ(other.Ask("f"), "7074000\n");
}

TEST_F(ProtocolTest, SilentClientAndAHundredComingAndGoing) {
    LoopClient silent(door_);
    ASSERT_TRUE(silent.Connected());
    // All connect and send before any is answered; half then leave
    // mid-line.
    std::vector<std::unique_ptr<LoopClient>> crowd;
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(std::make_unique<LoopClient>(door_));
        ASSERT_TRUE(crowd.back()->Connected()) << i;
        ASSERT_TRUE(crowd.back()->Send(i % 2 == 0 ? "f\n" : "\\dump_st"));
    }
    for (int i = 1; i < 100; i += 2)
        crowd[static_cast<size_t>(i)].reset();
    int answered = 0;
    for (int i = 0; i < 100; i += 2)
        answered += crowd[static_cast<size_t>(i)]->ReadLines(1) == "14195000\n" ? 1 : 0;
    EXPECT_EQ(answered, 50);
    crowd.clear();
    LoopClient after(door_);
    EXPECT_EQ(after.Ask("F 3500000"), "RPRT 0\n");
    EXPECT_EQ(after.Ask("f"), "3500000\n");
    // The gone clients' sessions have ended; the silent one and this one stay.
    EXPECT_TRUE(door_.Loop().RunUntil([&] { return door_.Server().SessionCount() == 2; }));
}

TEST_F(ProtocolTest, TwoClientsSeeOneRadio) {
    LoopClient first(door_);
    LoopClient second(door_);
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
        LoopClient leaving(door_);
        leaving.Send("F 28074000\nl STRENGTH\n");
        door_.Loop().RunFor(1ms); // the door may take the line before the client goes
    }
    std::string frequency;
    int64_t held = 0;
    for (int i = 0; i < 200; ++i) {
        door_.Loop().RunFor(50ms);
        frequency = first.Ask("f");
        held = door_.Driver().radioVfos[0].frequency;
        if (frequency == std::to_string(held) + "\n") break;
    }
    EXPECT_EQ(frequency, std::to_string(held) + "\n");
    EXPECT_TRUE(held == 21074000 || held == 28074000) << held;
    EXPECT_EQ(first.Ask("m", 2), "USB\n2000\n");
}

} // namespace
} // namespace kovdtest
