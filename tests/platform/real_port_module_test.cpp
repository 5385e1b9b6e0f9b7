// kov_ft99's KOVOpen and KOVClose on the real Linux layer, with a
// pseudo-terminal as the COM port.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kPort = 3;

// KOVOpen finds the device for port 3 through the environment variable KOV_COM3. The environment
// outlives a test, so TearDown removes the variable before another test can meet a stale device.
class RealPortModule : public ::testing::Test {
protected:
    // The non-zero fill lets RecordAllZero tell a record that KOVOpen cleared from one it left
    // alone.
    void SetUp() override { record.assign(KOV_FT990_RECORD_SIZE, 0xAA); }
    void TearDown() override { unsetenv("KOV_COM3"); }

    bool RecordAllZero() const { return record == Bytes(KOV_FT990_RECORD_SIZE, 0); }

    Bytes record;
    uint32_t handle = 0;
};

// The handle is the descriptor number itself, and F_GETFD fails on a closed descriptor without
// disturbing an open one.
bool IsOpen(uint32_t handle) { return fcntl(static_cast<int>(handle), F_GETFD) != -1; }

// Two descriptors on one terminal share st_rdev, though their numbers differ.
dev_t DeviceOf(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_rdev : 0;
}

TEST_F(RealPortModule, OpenConfiguresTheLineAndCloseSendsTheClosingFrame) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.BindTo(kPort);

    ASSERT_EQ(KOVOpen(&handle, kPort, record.data()), 1u);
    EXPECT_EQ(KOVGetLastError(), 0u);
    ASSERT_TRUE(IsOpen(handle));
    EXPECT_EQ(DeviceOf(static_cast<int>(handle)), DeviceOf(pty.Slave()));
    termios line{};
    ASSERT_EQ(tcgetattr(static_cast<int>(handle), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B4800);
    EXPECT_EQ(cfgetispeed(&line), B4800);
    // The mask picks out the framing bits: eight data bits, two stop bits, no parity and no
    // RTS/CTS. Other control flags may vary.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS),
              static_cast<tcflag_t>(CS8 | CSTOPB));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(line.c_lflag & ICANON, 0u);

    // Without this drain the opening frames would be read together with the closing frame compared
    // below.
    pty.ReceiveUntilQuiet(); // the radio half's opening frames
    EXPECT_EQ(KOVClose(handle), 1u);
    EXPECT_EQ(KOVGetLastError(), 0u);
    EXPECT_EQ(pty.ReceiveUntilQuiet(), (Bytes{0x00, 0x00, 0x00, 0x00, 0x80}));
    EXPECT_FALSE(IsOpen(handle)) << "handle still open after KOVClose";
}

TEST_F(RealPortModule, NonSerialDeviceFailsAtTheControlBlockAndStaysOpen) {
    // The null device opens but is no terminal, so the failure comes after the open, at the line
    // settings.
    setenv("KOV_COM3", "/dev/null", 1);
    EXPECT_EQ(KOVOpen(&handle, kPort, record.data()), 0u);
    EXPECT_EQ(KOVGetLastError(), 117u);
    EXPECT_TRUE(RecordAllZero());
    ASSERT_TRUE(IsOpen(handle)) << "the host's handle should still be open";
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_EQ(DeviceOf(static_cast<int>(handle)), null.st_rdev);
    // The failed KOVOpen left this descriptor open, so the test has to close it.
    close(static_cast<int>(handle));
}

TEST_F(RealPortModule, MissingDeviceFailsTheOpen) {
    const testsupport::TempFolder dir("kov_module");
    ASSERT_TRUE(dir.Made());
    const std::string absent = dir.PathOf("ttyABSENT");
    setenv("KOV_COM3", absent.c_str(), 1);
    EXPECT_EQ(KOVOpen(&handle, kPort, record.data()), 0u);
    EXPECT_EQ(KOVGetLastError(), 110u);
    EXPECT_TRUE(RecordAllZero());
    struct stat info {};
    EXPECT_NE(stat(absent.c_str(), &info), 0) << "the open created the device";
}

} // namespace
