// What kovd prepares before it serves: the module found and bound, the
// device locked and named to the port layer, the S-meter calibration, and
// the address to listen on.
#ifndef KOVD_STARTUP_H
#define KOVD_STARTUP_H

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "tools/hostlib/device_lock.h"
#include "tools/hostlib/driver_session.h"

namespace kovd {

struct StartupConfig {
    std::string module;            // path or name
    std::string device;            // empty: COM<port>
    int port = 1;                  // COM number handed to KOVOpen
    std::string smeterCalibration; // empty: the default table
};

struct PreparedRadio {
    std::unique_ptr<hostlib::DriverSession> session;
    std::function<double(float)> readingToDb;
    // The device's lock, taken on devicePath; the link keeper takes it
    // again on the device it opens.
    std::shared_ptr<hostlib::DeviceLock> deviceLock;
    std::string devicePath; // the device KOVOpen opens ("" when unknown)
};

// Returns nullopt and sets *error when any step fails.
std::optional<PreparedRadio> PrepareRadio(const StartupConfig &config, std::string *error);

// "127.0.0.1:4532", "[::1]:4532", "0.0.0.0:0".
std::optional<boost::asio::ip::tcp::endpoint> ParseListenAddress(const std::string &text,
                                                                 std::string *error);

} // namespace kovd

#endif
