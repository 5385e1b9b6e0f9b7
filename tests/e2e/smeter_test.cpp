// The S-meter through either module: the reading is the reply's fourth
// byte, scaled by 0.7843.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"
#include "tests/support/judged_run.h"

namespace e2e {
namespace {

class SMeter : public EndToEndTest, public ::testing::WithParamInterface<ModuleUnderTest> {};

TEST_P(SMeter, ReadsTheFourthReplyByteAcrossTheWholeScale) {
    // The whole exchange sits in the lambda, so a repeated run starts a new radio and the sweep
    // begins at 0 again.
    RunJudgedByTheRadio(
        [&] {
            const ModuleUnderTest &module = GetParam();
            // The radio's reading sweeps 0, 85, 170, 255 over four requests.
            ASSERT_TRUE(
                StartRadio(module.radio, module.port, {"--smeter", "0", "--smeter-step", "85"}));
            LoadedModule driver(module.path);
            ASSERT_TRUE(driver.Loaded()) << driver.Error();

            HostRecord record{};
            uint32_t handle = 0;
            ASSERT_EQ(driver.Open(&handle, static_cast<uint8_t>(module.port), &record), 1u);
            // The order must follow the radio's sweep, since each request moves it on by 85. The
            // comparison is exact: 85 must read as 66.6655 rounded to float.
            for (int reading : {0, 85, 170, 255})
                EXPECT_EQ(driver.QuerySMeter(handle), SMeterValue(reading))
                    << "reading " << reading;
            EXPECT_EQ(driver.Close(handle), 1u);

            ASSERT_EQ(Radio().Finish(), 0);
            const std::vector<std::string> traffic = Radio().Traffic();
            // Whole lines are matched, so a reply traced as late or cut would not count. Exactly
            // four also rules out a repeated request by the driver.
            EXPECT_EQ(
                std::count(traffic.begin(), traffic.end(), "-> S-meter request, 5 bytes sent"), 4);
        },
        [&] { return HeldUpForAReadTimeOut(Radio(), kNoMargin); });
}

// Each module has its own port number, which keeps the two instances apart.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, SMeter,
    ::testing::Values(ModuleUnderTest{"kov_ft99", KOV_FT99_MODULE_PATH, "ft990", 31},
                      ModuleUnderTest{"kov_ft73", KOV_FT73_MODULE_PATH, "ft736r", 32}),
    ModuleName);

} // namespace
} // namespace e2e
