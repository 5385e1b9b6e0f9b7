// The panel served from a fake radio, for working on the page without a
// module: prints the URL, wanders the S-meter while a page is open.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tests/kovd/http/fake_backend.h"
#include "tools/kovd/http/http_server.h"

using namespace kovd::http;

// Builds a fake radio and a PanelServer on one io_context, then runs them in this single thread
// until SIGINT or SIGTERM. The first argument picks the radio: "ft736r" gives the FT-736R
// snapshot, anything else or nothing the FT-990 one. The second is the port. Server, timer and
// signal handlers share the loop, so the timer may call backend.Change, which must run on the loop
// thread.
int main(int argc, char **argv) {
    const bool ft736 = argc > 1 && std::string(argv[1]) == "ft736r";
    // Without a second argument the port is 0, which lets the system pick a free one; the printed
    // URL therefore asks server.Port().
    const uint16_t port = argc > 2 ? static_cast<uint16_t>(std::atoi(argv[2])) : 0;
    boost::asio::io_context context;
    testing::FakeBackend backend(ft736 ? testing::Ft736Snapshot() : testing::Ft990Snapshot());
    ServerOptions options;
    options.port = port;
    PanelServer server(context, backend, options);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "http://127.0.0.1:" << server.Port() << "/" << std::endl;

    boost::asio::steady_timer timer(context);
    int tick = 0;
    // A std::function can name itself, so each expiry arms the next wait.
    std::function<void()> poll = [&] {
        timer.expires_after(std::chrono::milliseconds(150));
        timer.async_wait([&](boost::system::error_code) {
            if (backend.SMeterInterests() > 0) {
                ++tick;
                backend.Change([&](PanelSnapshot &state) {
                    // Swings between 30 and 150 around 90, one turn in about 94 ticks or 14
                    // seconds. A reading of 120 gives 24 dB and "S9+24"; 60 gives "S6".
                    const double reading = 90 + 60 * std::sin(tick / 15.0);
                    state.smeterReading = reading;
                    state.smeterDb = (reading - 90) * 0.8;
                    state.smeterText = reading >= 90 ? "S9+" + std::to_string(int(state.smeterDb))
                                                     : "S" + std::to_string(int(reading / 10));
                    state.smeterTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
                });
            }
            poll();
        });
    };
    poll();
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](auto, int) { context.stop(); });
    context.run();
    return 0;
}
