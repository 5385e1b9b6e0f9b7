// The memory channel commands the door refuses, in process over the fake
// driver: channel writes the FT-990 cannot take reach no channel, and the
// FT-736R has no channels at all.
#include <string>
#include <utility>
#include <vector>

#include "tests/kovd/rigctld/rigctld_in_process.h"

namespace kovdtest {
namespace {

using fake::FakeDriver;

TEST(MemoryChannelsTest, ChannelWritesThatCannotBeAreRefused) {
    RigctldInProcess door;
    auto driver = FakeWithNamesOf(FakeDriver::Radio::Ft990, KOV_FT99_MODULE_PATH);
    // Frequency, clarifier, switches, mode, filter.
    driver->radioVfos = {hostlib::ChannelFields{7074000, 30, 0, 0, 1, 0},
                         hostlib::ChannelFields{3573000, 0, 0, 0, 0, 1}};
    driver->StoreMemory(4, {10100000, 50, 0, 0, 3, 2});
    ASSERT_TRUE(door.Open(std::move(driver)));
    LoopClient client(door);
    ASSERT_TRUE(client.Connected());
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"H 90 14074000 USB 2400 0", "RPRT -1\n"},
        {"H 3 30000000 USB 2400 0", "RPRT -1\n"}, // above the radio's range
        {"H 3 14074000 WFM 0 0", "RPRT -11\n"},   // a mode the radio lacks
        {"H 3 14074000 XYZ 0 0", "RPRT -1\n"},
        {"H 3 14074000 USB", "RPRT -1\n"},
        {"H 3 14074000 USB 2400 10000", "RPRT -1\n"}, // beyond the clarifier
        {"H 3 abc USB 2400 0", "RPRT -1\n"},
    };
    for (const auto &[line, reply] : refused)
        EXPECT_EQ(client.Ask(line), reply) << line;
    EXPECT_EQ(client.Ask("h 3", 5), "3\n0\nLSB\n2400\n0\n");
    EXPECT_EQ(door.Driver().Count("set memory"), 0);
}

TEST(MemoryChannelsTest, TheFt736rHasNone) {
    RigctldInProcess door;
    auto driver = FakeWithNamesOf(FakeDriver::Radio::Ft736, KOV_FT73_MODULE_PATH);
    driver->radioVfos[0] = {145000000, 0, 0, 0, 4, 0};
    ASSERT_TRUE(door.Open(std::move(driver)));
    LoopClient client(door);
    ASSERT_TRUE(client.Connected());
    for (const char *line :
         {"h 0", "h 0 1", "H 0", "H 0 145000000 FM 0 0", "E 0", "e", "G FROM_VFO"})
        EXPECT_EQ(client.Ask(line), "RPRT -11\n") << line;
    EXPECT_EQ(client.Ask("G ?", 2), "\nRPRT 0\n");
}

} // namespace
} // namespace kovdtest
