// The FT-990's 90 memory channels backed up and restored through kovd with
// the protocol's channel commands, as a script does it (Hamlib 4.5's own
// network client has no channel support): every channel read into a file
// with `h`, one edited, all written back with `H`, and read again. The
// second file and the radio's own memory agree with the edit. A process
// test: the real module writes each channel through the radio's VFO over
// a pseudo-terminal, and radiosim's memory is what the radio stored (the
// refusals run in process, door_memory_test.cpp).
#include <algorithm>
#include <sstream>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

constexpr int kChannels = 90;

const std::string kSeed = "vfo a frequency 7074000 mode 1 filter 0 clarifier 30\n"
                          "vfo b frequency 3573000 mode 0 filter 1\n"
                          "memory 0 frequency 3573000 mode 10 filter 1 clarifier 0\n"
                          "memory 4 frequency 10100000 mode 3 filter 2 clarifier 50\n"
                          "memory 17 frequency 14195000 mode 0 filter 0 clarifier 0\n"
                          "memory 89 frequency 28074000 mode 1 filter 3 clarifier -20\n";

// "channel,frequency,mode,passband,rit" a line, as `h` reads them.
std::string Backup(LineClient &client) {
    std::string file;
    for (int channel = 0; channel < kChannels; ++channel) {
        std::istringstream reply(client.Ask("h " + std::to_string(channel), 5));
        std::string record;
        for (std::string field; std::getline(reply, field);)
            record += (record.empty() ? "" : ",") + field;
        file += record + "\n";
    }
    return file;
}

// Each line back with `H`; the replies, one a line.
std::string Restore(LineClient &client, const std::string &file) {
    std::istringstream lines(file);
    std::string replies;
    for (std::string line; std::getline(lines, line);) {
        std::replace(line.begin(), line.end(), ',', ' ');
        replies += client.Ask("H " + line);
    }
    return replies;
}

std::string ReplaceLine(const std::string &file, int index, const std::string &line) {
    std::istringstream lines(file);
    std::string out;
    int at = 0;
    for (std::string current; std::getline(lines, current); ++at)
        out += (at == index ? line : current) + "\n";
    return out;
}

class MemoryChannelsTest : public KovdTest {};

TEST_F(MemoryChannelsTest, AllNinetyChannelsRoundTripWithOneEdited) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine, kSeed));
    ASSERT_TRUE(StartKovd("kov_ft99"));
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());

    const std::string first = Backup(client);
    EXPECT_NE(first.find("4,10100000,CW,500,50\n"), std::string::npos) << first;
    EXPECT_NE(first.find("89,28074000,USB,250,-20\n"), std::string::npos) << first;
    const std::string edited = ReplaceLine(first, 17, "17,21074000,USB,2000,-120");
    ASSERT_NE(edited, first);

    std::string allOk;
    for (int channel = 0; channel < kChannels; ++channel)
        allOk += "RPRT 0\n";
    EXPECT_EQ(Restore(client, edited), allOk);
    const std::string second = Backup(client);
    EXPECT_EQ(second, edited);

    // The VFO the channels went through is as it was.
    EXPECT_EQ(client.Ask("f"), "7074000\n");
    EXPECT_EQ(client.Ask("m", 2), "USB\n2400\n");
    EXPECT_EQ(client.Ask("j"), "30\n");

    // The radio's own memory: what the radio stores is what was written.
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Radio().Finish(), 0);
    const testsupport::RadioState state = Radio().State();
    EXPECT_EQ(state.Memory(17), (testsupport::RadioChannel{21074000, 1, 1, -120, 0, 0}));
    EXPECT_EQ(state.Memory(4), (testsupport::RadioChannel{10100000, 3, 2, 50, 0, 0}));
    EXPECT_EQ(state.Memory(89), (testsupport::RadioChannel{28074000, 1, 3, -20, 0, 0}));
    std::istringstream lines(second);
    int channel = 0;
    for (std::string line; std::getline(lines, line); ++channel) {
        const std::string frequency = line.substr(line.find(',') + 1);
        EXPECT_EQ(state.Memory(channel).frequency,
                  std::stoll(frequency.substr(0, frequency.find(','))))
            << "channel " << channel;
    }
    EXPECT_EQ(channel, kChannels);
    EXPECT_EQ(state.Vfo('a'), (testsupport::RadioChannel{7074000, 1, 0, 30, 0, 0}));
}

} // namespace
} // namespace kovdtest
