// Opening a port through the loaded modules and the real Linux port layer:
// a KOVOpen that fails after the device was opened must not leak the port.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <memory>

#include "tests/support/pseudo_terminal.h"
#include "tools/hostlib/driver_module.h"

namespace hostlib {
namespace {

constexpr uint32_t kNoSuchDevice = 110;   // ERROR_OPEN_FAILED
constexpr uint32_t kNotASerialPort = 117; // ERROR_INVALID_CATEGORY
constexpr uint8_t kPort = 7;

int OpenDescriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

std::unique_ptr<DriverModule> Load(const char *path) {
    std::string error;
    auto module = DriverModule::Load(path, BindBy::Name, &error);
    EXPECT_TRUE(module) << error;
    return module;
}

TEST(OpenPort, FailedOpensOfADeviceThatIsNoSerialPortLeaveNothingOpen) {
    const auto module = Load(KOV_FT73_MODULE_PATH);
    ASSERT_TRUE(module);
    // /dev/null opens, then refuses the serial line's control block.
    setenv("KOV_COM7", "/dev/null", 1);
    const int before = OpenDescriptors();
    alignas(8) unsigned char record[KOV_FT736_RECORD_SIZE];
    // One more than the platform layer's table of open ports holds.
    for (int attempt = 1; attempt <= 65; ++attempt) {
        const OpenResult result = module->OpenPort(kPort, record);
        ASSERT_FALSE(result.opened) << "attempt " << attempt;
        // The error is KOVOpen's, not that of the close that followed.
        ASSERT_EQ(result.error, kNotASerialPort) << "attempt " << attempt;
        ASSERT_TRUE(result.closedLeft) << "attempt " << attempt;
    }
    EXPECT_EQ(OpenDescriptors(), before);

    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    line.BindTo(kPort);
    const OpenResult result = module->OpenPort(kPort, record);
    ASSERT_TRUE(result.opened) << "error " << result.error;
    EXPECT_EQ(module->Entry().close(result.handle), 1u);
    unsetenv("KOV_COM7");
}

TEST(OpenPort, AnOpenThatNeverReachedTheDeviceClosesNothing) {
    for (const char *path : {KOV_FT99_MODULE_PATH, KOV_FT73_MODULE_PATH}) {
        SCOPED_TRACE(path);
        const auto module = Load(path);
        ASSERT_TRUE(module);
        setenv("KOV_COM7", "/dev/no-such-radio", 1);
        alignas(8) unsigned char record[KOV_FT736_RECORD_SIZE];
        const OpenResult result = module->OpenPort(kPort, record);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.error, kNoSuchDevice);
        EXPECT_FALSE(result.closedLeft);
        unsetenv("KOV_COM7");
    }
}

TEST(OpenPort, TheFt990ModuleReportsItsOpenErrorAfterClosingTheLeftPort) {
    const auto module = Load(KOV_FT99_MODULE_PATH);
    ASSERT_TRUE(module);
    setenv("KOV_COM7", "/dev/null", 1);
    const int before = OpenDescriptors();
    alignas(8) unsigned char record[KOV_FT736_RECORD_SIZE];
    const OpenResult result = module->OpenPort(kPort, record);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.error, kNotASerialPort);
    EXPECT_TRUE(result.closedLeft);
    EXPECT_EQ(OpenDescriptors(), before);
    unsetenv("KOV_COM7");
}

} // namespace
} // namespace hostlib
