// Who gets in at the rigctld door: idle clients cannot fill every session
// and keep a new one out.
#include <memory>
#include <string>
#include <vector>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

class AdmissionTest : public KovdTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartRadio("ft990", kQuickLine, "vfo a frequency 14195000 mode 1\n"));
        ASSERT_TRUE(StartKovd("kov_ft99"));
    }
};

TEST_F(AdmissionTest, IdleClientsMakeRoomForANewOneLongestIdleFirst) {
    // More idle clients than kovd keeps sessions for (256).
    constexpr int kIdle = 300;
    std::vector<std::unique_ptr<LineClient>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<LineClient>(Port()));
        ASSERT_TRUE(idle.back()->Connected()) << "client " << i;
    }
    LineClient newcomer(Port());
    ASSERT_TRUE(newcomer.Connected());
    EXPECT_EQ(newcomer.Ask("f"), "14195000\n");
    // The first idle clients made room; the latest are still served.
    EXPECT_TRUE(idle.front()->WaitClosed());
    EXPECT_EQ(idle.back()->Ask("f"), "14195000\n");
}

} // namespace
} // namespace kovdtest
