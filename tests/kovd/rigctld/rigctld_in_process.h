// The rigctld door in the test's own process: its Server on a loopback
// port over a RadioService over the fake driver, and clients of the same
// loop. The loop runs on the test's thread only while a client waits for a
// reply, so everything but the worker happens in one order.
#ifndef KOV_TESTS_KOVD_RIGCTLD_RIGCTLD_IN_PROCESS_H
#define KOV_TESTS_KOVD_RIGCTLD_RIGCTLD_IN_PROCESS_H

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "tests/kovd/fake_radio_loop.h"
#include "tools/kovd/rigctld/server.h"

namespace kovdtest {

// The device kovd is told the radio is on: one that exists, since kovd
// waits for a device that does not; the fake driver never opens it.
inline const std::string kFakeDevice = "/dev/null";

class RigctldInProcess {
public:
    ~RigctldInProcess();

    // kovd's own options: the S-meter's default scale, on kFakeDevice.
    static kovd::ServiceOptions Options();
    // The service over `driver`, opened, then the door on 127.0.0.1.
    ::testing::AssertionResult Open(std::unique_ptr<fake::FakeDriver> driver,
                                    kovd::ServiceOptions options = Options());

    FakeRadioLoop &Loop() { return loop_; }
    fake::FakeDriver &Driver() { return loop_.Driver(); }
    kovd::rigctld::Server &Server() { return *server_; }
    boost::asio::ip::tcp::endpoint Endpoint() const { return server_->LocalEndpoint(); }

private:
    FakeRadioLoop loop_;
    std::unique_ptr<kovd::rigctld::Server> server_;
};

// A client of the door on the test's loop: bytes out, and the loop run
// until the reply has come.
class LoopClient {
public:
    explicit LoopClient(RigctldInProcess &door);

    bool Connected() const { return connected_; }
    // Sends the bytes as they are; false when the connection refused them.
    bool Send(const std::string &bytes);
    // Runs the loop until what came ends with `end` (or the limit passed);
    // returns what came before `end`, without it, or what came when the
    // limit passed first.
    std::string ReadUntil(const std::string &end,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs the loop until `lines` newlines have come (or the door closed,
    // or the limit passed); returns exactly those lines, or what came short
    // of them.
    std::string ReadLines(int lines, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends one line and reads `lines` lines of reply.
    std::string Ask(const std::string &line, int lines = 1);
    // True when the door closes the connection within the limit.
    bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    // Keeps one read under way, adding to what came.
    void Read();

    // Shared with a read under way, which may end after the client.
    struct Received {
        std::string pending; // not yet handed back
        bool reading = false;
        bool closed = false;
    };

    FakeRadioLoop &loop_;
    boost::asio::ip::tcp::socket socket_;
    bool connected_ = false;
    std::shared_ptr<Received> received_ = std::make_shared<Received>();
};

} // namespace kovdtest

#endif
