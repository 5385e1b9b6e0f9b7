// What kovd tells the service manager, over a notify socket the test makes:
// the message as sent, nothing without NOTIFY_SOCKET, a name no socket can
// have refused, and a manager that reads nothing never holding kovd up.
#include "tools/kovd/service_notify.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/notify_socket.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;

class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(socket_.Made());
        const std::string variable = socket_.Environment();
        const size_t equals = variable.find('=');
        setenv("NOTIFY_SOCKET", variable.substr(equals + 1).c_str(), 1);
    }
    void TearDown() override { unsetenv("NOTIFY_SOCKET"); }

    testsupport::NotifySocket socket_;
};

TEST_F(NotifyTest, EachMessageArrivesAsSent) {
    for (const char *message : {"READY=1", "STATUS=waiting for /dev/ttyUSB0 to appear",
                                "STATUS=serving the Yaesu FT-990 on /dev/ttyUSB0"}) {
        EXPECT_EQ(NotifyServiceManager(message), "");
        EXPECT_EQ(socket_.Next(5s), message);
    }
}

// A manager whose queue is full gets no more; kovd's loop goes on.
TEST_F(NotifyTest, AManagerThatReadsNothingNeverHoldsKovdUp) {
    std::string problem;
    int sent = 0;
    for (int i = 0; i < 10000 && problem.empty(); ++i) {
        problem = NotifyServiceManager("STATUS=try " + std::to_string(i));
        sent += problem.empty() ? 1 : 0;
    }
    EXPECT_NE(problem.find("cannot tell the service manager STATUS=try"), std::string::npos)
        << problem;
    EXPECT_GT(sent, 0);
    EXPECT_EQ(socket_.Next(5s), "STATUS=try 0") << "what was sent is kept, in order";
    EXPECT_EQ(NotifyServiceManager("STATUS=after"), "") << "room again once one is read";
}

TEST(NotifyWithoutManagerTest, NothingIsSentAndNothingIsWrong) {
    unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(NotifyServiceManager("READY=1"), "");
    setenv("NOTIFY_SOCKET", "relative/name", 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"),
              "NOTIFY_SOCKET=relative/name is not a socket kovd can reach");
    unsetenv("NOTIFY_SOCKET");
}

} // namespace
} // namespace kovd
