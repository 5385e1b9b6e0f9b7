// kovd as a station, as a process over radiosim with a CM108 line whose
// node is a regular file: the file receives every HID report, so its last
// report is the line's last state. SIGTERM while keyed leaves it unkeyed;
// without --ptt a key is refused and the log says how to configure one,
// once; the CAT port is refused as the PTT device.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "tests/kovd/kovd_test.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kovdtest {
namespace {

using namespace std::chrono_literals;

const std::string kUnkeyed = std::string("\x00\x00\x00\x04\x00", 5);
const std::string kKeyed = std::string("\x00\x00\x04\x04\x00", 5);

// The file's reports, "key" or "unkey" each, a repeat of the one before
// left out (the line is released at shutdown, then again as it closes).
std::vector<std::string> Reports(const std::string &bytes) {
    std::vector<std::string> reports;
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const std::string report = bytes.substr(at, 5);
        const std::string word = report == kKeyed ? "key" : report == kUnkeyed ? "unkey" : "?";
        if (reports.empty() || reports.back() != word) reports.push_back(word);
    }
    return reports;
}

size_t Count(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class TransmitProcessTest : public KovdTest {
protected:
    testsupport::TempFolder folder_{"kov-ptt"};
    std::string Node() { return folder_.Write("hidraw", ""); }
};

TEST_F(TransmitProcessTest, SigtermWhileKeyedLeavesTheLineUnkeyed) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    const std::string node = Node();
    ASSERT_TRUE(StartKovd("kov_ft99", {"--ptt", "cm108:" + node}));
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("T 1"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("t"), "1\n");
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    const std::vector<std::string> expected = {"unkey", "key", "unkey"};
    EXPECT_EQ(Reports(folder_.Read("hidraw")), expected);
}

TEST_F(TransmitProcessTest, WithoutPttAKeyIsRefusedAndTheLogSaysHowOnce) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    ASSERT_TRUE(StartKovd("kov_ft99"));
    LineClient client(Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("T 1"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("T 2"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("S 1 VFOB"), "RPRT -11\n");
    EXPECT_EQ(client.Ask("T 0"), "RPRT 0\n");
    EXPECT_EQ(client.Ask("t"), "0\n");
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Count(Kovd().Log(), "no PTT line is configured; start kovd with --ptt rts:"), 1U)
        << Kovd().Log();
}

TEST_F(TransmitProcessTest, TheCatPortIsRefusedAsThePttLine) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    EXPECT_FALSE(StartKovd("kov_ft99", {"--ptt", "rts:" + Radio().Device()}));
    EXPECT_NE(Kovd().Log().find("is the radio's CAT port"), std::string::npos) << Kovd().Log();
    EXPECT_EQ(Kovd().WaitForExit(30s), 1);
}

} // namespace
} // namespace kovdtest
