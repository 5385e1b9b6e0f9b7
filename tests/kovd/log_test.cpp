/*
 * Checks the text kovd logs and how it tells where its log goes. The cases call LogLine,
 * IsJournalStream and Printable directly, with a temporary file in the place of standard error, so
 * no daemon or journal is needed.
 */
#include "tools/kovd/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

namespace kovd {
namespace {

TEST(LogTest, LinesCarryATimeStampUnlessTheJournalStampsThem) {
    EXPECT_TRUE(
        std::regex_match(LogLine("serving", true),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z kovd: serving)")));
    EXPECT_EQ(LogLine("serving", false), "kovd: serving");
}

TEST(LogTest, TheJournalIsKnownByTheDeviceAndInodeOfStandardError) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct stat status {};
    ASSERT_EQ(fstat(fileno(file), &status), 0);
    const std::string mine = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    // One inode further on the same device, so a check that compared only the device would wrongly
    // match.
    const std::string other =
        std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino + 1);
    EXPECT_TRUE(IsJournalStream(mine.c_str(), fileno(file)));
    EXPECT_FALSE(IsJournalStream(other.c_str(), fileno(file)));
    EXPECT_FALSE(IsJournalStream(nullptr, fileno(file)));
    EXPECT_FALSE(IsJournalStream("", fileno(file)));
    EXPECT_FALSE(IsJournalStream((mine + "x").c_str(), fileno(file)));
    EXPECT_FALSE(IsJournalStream("junk", fileno(file)));
    EXPECT_FALSE(IsJournalStream(mine.c_str(), -1));
    std::fclose(file);
}

TEST(LogTest, ClientBytesAreShownPrintableAndShort) {
    EXPECT_EQ(Printable("\\get_freq"), "\\get_freq");
    // The length is passed because the string holds a zero byte, at which the plain constructor
    // would stop after F.
    EXPECT_EQ(Printable(std::string("F\x00\x1b\xff", 4)), "F\\x00\\x1b\\xff");
    // The dots come on top of the limit: 10 kept, 13 in all.
    EXPECT_EQ(Printable(std::string(100, 'a'), 10), "aaaaaaaaaa...");
}

} // namespace
} // namespace kovd
