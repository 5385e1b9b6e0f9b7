/*
 * Drives a RadioService from the test's thread by pumping io_ by hand. Open and SubmitAndWait hand
 * the service a callback that fills a shared slot, then call RunUntil, which runs handlers until
 * the slot is filled or the limit passes. Open has to come first, since it creates service_, which
 * SubmitAndWait uses without a check.
 */
#include "tests/kovd/fake_radio_loop.h"

#include <optional>

#include <boost/asio/executor_work_guard.hpp>

#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/module_session.h"

namespace kovdtest {

std::unique_ptr<fake::FakeDriver> FakeWithNamesOf(fake::FakeDriver::Radio radio,
                                                  const std::string &modulePath) {
    auto driver = std::make_unique<fake::FakeDriver>(radio);
    std::string error;
    auto module = hostlib::DriverModule::Load(modulePath, hostlib::BindBy::Name, &error);
    EXPECT_NE(module, nullptr) << error;
    // A failed load is recorded as a test failure, yet the driver is still returned, without the
    // module's names.
    if (module != nullptr) driver->TakeNamesOf(hostlib::ModuleSession(*module));
    return driver;
}

FakeRadioLoop::~FakeRadioLoop() { Stop(); }

::testing::AssertionResult FakeRadioLoop::Open(std::unique_ptr<fake::FakeDriver> driver,
                                               kovd::ServiceOptions options) {
    // Taken before the move below, which leaves the unique_ptr empty.
    driver_ = driver.get();
    service_ = std::make_unique<kovd::RadioService>(io_, std::move(driver), std::move(options));
    // Shared with the callback, so a reply that comes after RunUntil has timed out still writes to
    // live memory.
    auto opened = std::make_shared<std::optional<kovd::Reply>>();
    service_->Start([opened](const kovd::Reply &reply) { *opened = reply; });
    if (!RunUntil([&] { return opened->has_value(); }))
        return ::testing::AssertionFailure() << "the first open did not end";
    if (!(*opened)->Ok()) return ::testing::AssertionFailure() << (*opened)->message;
    return ::testing::AssertionSuccess();
}

bool FakeRadioLoop::RunUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // One handler at a time, so that what the test waits for is seen as
    // soon as it has happened.
    while (!done() && std::chrono::steady_clock::now() < end) {
        // An io_context that ran out of work stays stopped, and would run nothing queued later
        // without this.
        io_.restart();
        io_.run_one_for(std::chrono::milliseconds(5));
    }
    // Asked again, so a condition met by the last handler counts even past the limit.
    return done();
}

void FakeRadioLoop::RunFor(std::chrono::milliseconds period) {
    // Held for the whole period, also while nothing is queued.
    const auto work = boost::asio::make_work_guard(io_);
    io_.restart();
    io_.run_for(period);
}

kovd::Reply FakeRadioLoop::SubmitAndWait(kovd::Command command) {
    auto reply = std::make_shared<std::optional<kovd::Reply>>();
    service_->Submit(std::move(command), [reply](const kovd::Reply &r) { *reply = r; });
    RunUntil([&] { return reply->has_value(); });
    // A timeout thus looks like a LinkDown reply, told apart by its text.
    return reply->value_or(kovd::Reply::Error(kovd::ReplyCode::LinkDown, "no reply"));
}

void FakeRadioLoop::Stop() {
    if (service_) service_->Stop();
}

} // namespace kovdtest
