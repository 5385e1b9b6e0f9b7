// The CAT port is refused as a PTT line under any name, before anything is
// opened; and a serial line on a real device without modem lines (a
// pseudo-terminal) is refused and leaves the device free.
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/kovd/ptt/line_fixture.h"
#include "tools/hostlib/device_lock.h"

namespace kovd::ptt {
namespace {

class CatPort : public LineFixture, public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Made());
        std::ofstream(cat_).close();
    }

    // True when the line on `device` is refused as the CAT port; nothing
    // may have been opened then.
    bool Refused(const std::string &device, const std::string &catDevice) {
        fake.ClearLog();
        auto line = OpenLine("rts:" + device, false, catDevice);
        if (line) return false;
        EXPECT_EQ(why, "rts:" + device + ": " + device + " is the radio's CAT port" +
                           (device == catDevice ? "" : " (" + catDevice + ")") +
                           "; the PTT line needs a device of its own");
        for (const std::string &call : fake.Log())
            EXPECT_EQ(call.rfind("open", 0), std::string::npos) << call;
        ExpectAllClosed();
        return true;
    }

    static struct stat CharDevice(unsigned major, unsigned minor) {
        struct stat status {};
        status.st_mode = S_IFCHR | 0660;
        status.st_rdev = makedev(major, minor);
        status.st_dev = makedev(0, 5);
        status.st_ino = 1000 + minor;
        return status;
    }

    TempFolder folder_{"kov-ptt"};
    const std::string cat_ = folder_.PathOf("ttyUSB0");
};

TEST_F(CatPort, IsRefusedUnderItsOwnNameASymlinkAHardLinkOrARelativePath) {
    EXPECT_TRUE(Refused(cat_, cat_));
    const std::string symlink = folder_.PathOf("by-id-radio");
    std::filesystem::create_symlink(cat_, symlink);
    EXPECT_TRUE(Refused(symlink, cat_));
    EXPECT_TRUE(Refused(cat_, symlink));
    const std::string hardLink = folder_.PathOf("ttyUSB0-again");
    std::filesystem::create_hard_link(cat_, hardLink);
    EXPECT_TRUE(Refused(hardLink, cat_));
    const std::string dotted = folder_.PathOf("./sub/../ttyUSB0");
    std::filesystem::create_directory(folder_.PathOf("sub"));
    EXPECT_TRUE(Refused(dotted, cat_));
    // Named alike while neither exists: compared as written.
    EXPECT_TRUE(Refused("/dev/ttyUSB9", "/dev/ttyUSB9"));
}

TEST_F(CatPort, IsRefusedAsAnotherNodeOfTheSameDevice) {
    fake.StatAs("/dev/radio-cat", CharDevice(188, 0));
    fake.StatAs("/dev/ttyUSB0", CharDevice(188, 0));
    fake.StatAs("/dev/ttyUSB1", CharDevice(188, 1));
    EXPECT_TRUE(Refused("/dev/ttyUSB0", "/dev/radio-cat"));
    EXPECT_FALSE(Refused("/dev/ttyUSB1", "/dev/radio-cat")) << why;
    // A regular file and a device that share a number are not one device.
    struct stat file = CharDevice(188, 0);
    file.st_mode = S_IFREG | 0600;
    file.st_ino = 5000;
    fake.StatAs("/dev/ttyUSB2", file);
    EXPECT_FALSE(Refused("/dev/ttyUSB2", "/dev/radio-cat")) << why;
}

TEST_F(CatPort, AnotherDeviceOrNoCatPortIsOpened) {
    const std::string other = folder_.PathOf("ttyUSB1");
    std::ofstream(other).close();
    EXPECT_FALSE(Refused(other, cat_)) << why;
    EXPECT_FALSE(Refused(other, "")) << why;
    EXPECT_FALSE(Refused(folder_.PathOf("missing"), cat_)) << why;
    const Lines &calls = fake.Log();
    EXPECT_NE(
        std::find(calls.begin(), calls.end(),
                  "open " + folder_.PathOf("missing") + " O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC"),
        calls.end());
}

TEST_F(CatPort, PathsThatCannotBeLookedAtAreComparedAsWritten) {
    const std::string symlink = folder_.PathOf("by-id-radio");
    std::filesystem::create_symlink(cat_, symlink);
    fake.Fail("realpath", EACCES, 0, true);
    fake.Fail("stat", EACCES, 0, true);
    EXPECT_TRUE(Refused(cat_, cat_));
    EXPECT_FALSE(Refused(symlink, cat_)) << why; // the open is left to say more
}

TEST(SerialLineOnAPseudoTerminal, IsRefusedForWantOfModemLinesAndLeavesItFree) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string why;
    EXPECT_FALSE(TransmitLine::Open({LineKind::Rts, name}, "", &why));
    EXPECT_EQ(why, std::string(name) + " has no modem lines (rts:" + name +
                       " needs a serial port): Inappropriate ioctl for device");
    hostlib::DeviceLock lock;
    EXPECT_EQ(lock.Acquire(name, &why), hostlib::DeviceLock::Result::Locked) << why;
    close(slave);
    close(master);
}

} // namespace
} // namespace kovd::ptt
