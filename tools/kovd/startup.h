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
    // The record's bounds, read from the module without the radio when the
    // device could not be opened at start (none when it could).
    std::optional<hostlib::RecordBounds> knownBounds;
};

// The bounds KOVOpen fills, from the module opened on a pseudo-terminal of
// kovd's own for COM<port>, then closed and the driver loaded afresh: what
// clients are told of the radio while its device does not exist yet. Before
// any thread starts (it sets KOV_COM<port> for the while). Nullopt and *why
// when it cannot be read.
std::optional<hostlib::RecordBounds> BoundsWithoutRadio(hostlib::DriverSession &session, int port,
                                                        std::string *why);

// Returns nullopt and sets *error when any step fails.
std::optional<PreparedRadio> PrepareRadio(const StartupConfig &config, std::string *error);

// "127.0.0.1:4532", "[::1]:4532", "0.0.0.0:0".
std::optional<boost::asio::ip::tcp::endpoint> ParseListenAddress(const std::string &text,
                                                                 std::string *error);

} // namespace kovd

#endif
