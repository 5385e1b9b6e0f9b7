/*
 * Gets everything ready for opening the radio, without opening it for use. PrepareRadio loads the
 * driver module, picks the S-meter scale, puts the device's path in the port's environment
 * variable, locks the device and hands all of it over in a PreparedRadio. When the device is not
 * usable yet, BoundsWithoutRadio opens the driver briefly on a pseudo-terminal, which borrows that
 * same variable and gives it back. Failing to get those bounds is only logged; the other failures
 * end the preparation with a reason in *error. ParseListenAddress is separate and touches none of
 * this.
 */
#include "tools/kovd/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include <boost/asio/ip/address.hpp>

#include "tools/hostlib/device_lock.h"
#include "tools/hostlib/module_lookup.h"
#include "tools/hostlib/module_session.h"
#include "tools/hostlib/port_device.h"
#include "tools/hostlib/smeter_scale.h"
#include "tools/kovd/log.h"

namespace kovd {

namespace {

// Whether the driver could open the device now; where it cannot, kovd
// waits for it and describes the radio from the module's own bounds.
bool DeviceUsable(const std::string &device) {
    struct stat info {};
    return !device.empty() && stat(device.c_str(), &info) == 0 &&
           access(device.c_str(), R_OK | W_OK) == 0;
}

// Sets or clears the variable for the life of the object, then puts back
// what it held.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string &value) : name_(std::move(name)) {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        // old_ stays empty only when the variable was unset, so one that held "" is put back as ""
        // and not removed.
        if (const char *old = std::getenv(name_.c_str())) old_ = old;
        setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace

std::optional<hostlib::RecordBounds> BoundsWithoutRadio(hostlib::DriverSession &session, int port,
                                                        std::string *why) {
    // O_NOCTTY keeps the terminal from becoming kovd's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 128> slave{};
    // The order matters: the slave side can be opened only after grantpt and unlockpt, and the
    // first failure skips the rest.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slave.data(), slave.size()) != 0) {
        if (master >= 0) close(master);
        *why = "no pseudo-terminal to read the module's bounds on";
        return std::nullopt;
    }
    std::optional<hostlib::RecordBounds> bounds;
    {
        // Lives only in this block, so the variable names the real device again before the driver
        // is reloaded.
        const ScopedVariable variable(hostlib::PortVariable(port), slave.data());
        const hostlib::OpenResult opened = session.Open(port);
        if (opened.opened) {
            bounds = session.Bounds();
            (void)session.Close();
        } else {
            *why = "the module did not open a pseudo-terminal";
        }
    }
    // Closed only after the session is: closing the master earlier would hang up the terminal
    // under the driver.
    close(master);
    // The real open starts from the driver as it was loaded.
    if (std::string reload = session.Reload(); !reload.empty()) {
        *why = reload;
        // Bounds that were read are dropped too, since the driver is not back in its loaded state.
        return std::nullopt;
    }
    return bounds;
}

std::optional<PreparedRadio> PrepareRadio(const StartupConfig &config, std::string *error) {
    const std::string path = hostlib::FindModule(config.module, error);
    if (path.empty()) return std::nullopt;
    auto module = hostlib::DriverModule::Load(path, hostlib::BindBy::Name, error);
    if (!module) return std::nullopt;
    if (module->Layout() == nullptr) {
        *error = path + " is a module kovd does not know (" + module->ModuleName() + ")";
        return std::nullopt;
    }

    // Starts as the default scale and is replaced only by a calibration that loaded, so it holds a
    // value wherever it is used below.
    std::optional<hostlib::SMeterScale> scale = hostlib::SMeterScale();
    if (!config.smeterCalibration.empty()) {
        std::string why;
        scale = hostlib::LoadCalibration(config.smeterCalibration, &why);
        if (!scale) {
            *error = "--smeter-calibration: " + why;
            return std::nullopt;
        }
    }

    // The port layer opens the device that KOV_COM<n> names.
    if (!config.device.empty())
        setenv(hostlib::PortVariable(config.port).c_str(), config.device.c_str(), 1);
    // Read after the variable is set. If it is empty, no lock is taken and DeviceUsable is false,
    // so the bounds come from the pseudo-terminal.
    const std::string device = hostlib::PortDevicePath(config.port);
    auto lock = std::make_shared<hostlib::DeviceLock>();
    if (!device.empty()) {
        std::string why;
        const hostlib::DeviceLock::Result locked = lock->Acquire(device, &why);
        // A device that cannot be opened now may come later; KOVOpen will say.
        if (locked == hostlib::DeviceLock::Result::Busy) {
            *error = why;
            return std::nullopt;
        }
    }

    PreparedRadio prepared;
    // The session takes over the module; `module` is null from here on.
    prepared.session = std::make_unique<hostlib::ModuleSession>(std::move(module));
    if (!DeviceUsable(device)) {
        std::string why;
        prepared.knownBounds = BoundsWithoutRadio(*prepared.session, config.port, &why);
        if (!prepared.knownBounds) Log("cannot read the module's bounds without the radio: " + why);
    }
    // The scale is copied into the function, which outlives this call's local.
    prepared.readingToDb = [scale = *scale](float reading) { return scale.Db(reading); };
    prepared.deviceLock = lock;
    prepared.devicePath = device;
    return prepared;
}

std::optional<boost::asio::ip::tcp::endpoint> ParseListenAddress(const std::string &text,
                                                                 std::string *error) {
    // The last colon divides the text, because an IPv6 address has colons of its own: "[::1]:4532"
    // gives host "[::1]", then "::1" without its brackets, and port 4532.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *error = "expected ADDRESS:PORT";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = text.substr(colon + 1);
    char *end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    // The port text is not empty here, so an end at the terminator means that all of it was read:
    // "45x" stops at 'x' and is refused. A number too big for long comes back as LONG_MAX and
    // fails the range check. Port 0 passes, and on binding lets the system choose one.
    if (*end != '\0' || port < 0 || port > 65535) {
        *error = "the port must be 0..65535";
        return std::nullopt;
    }
    boost::system::error_code parseError;
    // Takes numeric addresses only and looks up no names, so "localhost" is refused.
    const auto address = boost::asio::ip::make_address(host, parseError);
    if (parseError) {
        *error = "'" + host + "' is not an IP address";
        return std::nullopt;
    }
    return boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
}

} // namespace kovd
