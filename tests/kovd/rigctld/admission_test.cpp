// Who gets in at the rigctld door, in process over the fake driver: idle
// clients cannot fill every session and keep a new one out.
#include <memory>
#include <string>
#include <vector>

#include "tests/kovd/rigctld/rigctld_in_process.h"

namespace kovdtest {
namespace {

using fake::FakeDriver;

class AdmissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto driver = FakeWithNamesOf(FakeDriver::Radio::Ft990, KOV_FT99_MODULE_PATH);
        driver->radioVfos[0] = {14195000, 0, 0, 0, 1, 0};
        ASSERT_TRUE(door_.Open(std::move(driver)));
    }

    RigctldInProcess door_;
};

TEST_F(AdmissionTest, IdleClientsMakeRoomForANewOneLongestIdleFirst) {
    // More idle clients than kovd keeps sessions for (256); the door takes
    // them from the listening socket in the order they came.
    constexpr int kIdle = 300;
    std::vector<std::unique_ptr<LoopClient>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<LoopClient>(door_));
        ASSERT_TRUE(idle.back()->Connected()) << "client " << i;
    }
    LoopClient newcomer(door_);
    ASSERT_TRUE(newcomer.Connected());
    EXPECT_EQ(newcomer.Ask("f"), "14195000\n");
    // The first idle clients made room; the latest are still served.
    EXPECT_TRUE(idle.front()->WaitClosed());
    EXPECT_EQ(idle.back()->Ask("f"), "14195000\n");
}

} // namespace
} // namespace kovdtest
