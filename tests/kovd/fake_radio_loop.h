// kovd's core in the test's own process: a RadioService over the fake
// driver, its loop run on the test's thread until what the test waits for
// has happened. Only the worker is a thread of its own; no process, no line.
#ifndef KOV_TESTS_KOVD_FAKE_RADIO_LOOP_H
#define KOV_TESTS_KOVD_FAKE_RADIO_LOOP_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "tests/support/fake_driver.h"
#include "tools/kovd/radio_service.h"

namespace kovdtest {

// A fake driver that tells the names of the built module at `modulePath`
// (its radio's name, its choices' names), as a session over it would.
std::unique_ptr<fake::FakeDriver> FakeWithNamesOf(fake::FakeDriver::Radio radio,
                                                  const std::string &modulePath);

class FakeRadioLoop {
public:
    FakeRadioLoop() = default;
    ~FakeRadioLoop();
    FakeRadioLoop(const FakeRadioLoop &) = delete;
    FakeRadioLoop &operator=(const FakeRadioLoop &) = delete;

    // The service over `driver`, started, once its first open has ended
    // (ok, or the reason it failed).
    ::testing::AssertionResult Open(std::unique_ptr<fake::FakeDriver> driver,
                                    kovd::ServiceOptions options);

    // Runs the loop until done() holds or `limit` has passed; done().
    bool RunUntil(const std::function<bool()> &done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Runs the loop for `period`, whatever happens.
    void RunFor(std::chrono::milliseconds period);

    kovd::Reply SubmitAndWait(kovd::Command command);
    // Stops the service (its port closed), as kovd does when it ends.
    void Stop();

    boost::asio::io_context &Io() { return io_; }
    kovd::RadioService &Service() { return *service_; }
    const kovd::RadioState &State() const { return service_->State(); }
    // Alive as long as the service.
    fake::FakeDriver &Driver() { return *driver_; }

private:
    boost::asio::io_context io_;
    fake::FakeDriver *driver_ = nullptr;
    std::unique_ptr<kovd::RadioService> service_;
};

} // namespace kovdtest

#endif
