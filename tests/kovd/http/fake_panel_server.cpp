// The panel served from kovd's core over the fake driver, for working on the
// page without a module: prints the URL, wanders the S-meter while a page
// is open.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tests/hostlib/string_bundle.h"
#include "tests/support/fake_driver.h"
#include "tools/hostlib/smeter_scale.h"
#include "tools/kovd/http/http_server.h"

using namespace kovd::http;

int main(int argc, char **argv) {
    const bool ft736 = argc > 1 && std::string(argv[1]) == "ft736r";
    const uint16_t port = argc > 2 ? static_cast<uint16_t>(std::atoi(argv[2])) : 0;
    boost::asio::io_context context;
    auto session = std::make_unique<fake::FakeDriver>(ft736 ? fake::FakeDriver::Radio::Ft736
                                                            : fake::FakeDriver::Radio::Ft990);
    fake::FakeDriver *driver = session.get();
    driver->strings = ft736 ? hostlib::testing::Ft736Strings() : hostlib::testing::Ft990Strings();
    kovd::ServiceOptions service;
    service.readingToDb = [](float reading) { return (reading - 90) * 0.8; };
    kovd::RadioService radio(context, std::move(session), service);
    radio.Start();
    ServerOptions options;
    options.port = port;
    options.meterMarks = MeterMarks(service.readingToDb);
    PanelServer server(context, radio, options);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "http://127.0.0.1:" << server.Port() << "/" << std::endl;

    // The worker reads the meter while a page watches it; the reading it
    // finds wanders. (The worker reads it between commands: a page is
    // shown, not a test judged.)
    boost::asio::steady_timer timer(context);
    int tick = 0;
    std::function<void()> wander = [&] {
        timer.expires_after(std::chrono::milliseconds(150));
        timer.async_wait([&](boost::system::error_code) {
            ++tick;
            driver->smeterReading = static_cast<float>(90 + 60 * std::sin(tick / 15.0));
            wander();
        });
    };
    wander();
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](auto, int) {
        server.Stop();
        radio.Stop();
        context.stop();
    });
    context.run();
    return 0;
}
