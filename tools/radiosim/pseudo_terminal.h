// The device a driver opens: a pseudo-terminal in raw mode, and the fixed
// name (--link) that may point at it.
#ifndef RADIOSIM_PSEUDO_TERMINAL_H
#define RADIOSIM_PSEUDO_TERMINAL_H

#include <string>

namespace radiosim {

// The simulator serves the master side; it also holds the slave side open
// itself, so that a driver closing the port does not hang up the master.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the pseudo-terminal, raw at 4800 bit/s, its master side
    // non-blocking. Returns the reason it could not, or "".
    std::string Open();
    // Closes the master side: the driver sees the line hung up.
    void HangUp();

    int Master() const { return master_; }
    // "/dev/pts/7"
    const std::string &DevicePath() const { return devicePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string devicePath_;
};

// A symbolic link to the device, removed again when this goes.
class DeviceLink {
public:
    DeviceLink() = default;
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Makes path a link to device, replacing a link that a simulator which
    // has gone left behind. Returns the reason it could not, or "".
    std::string Create(const std::string &path, const std::string &device);

private:
    std::string path_; // set once created
    std::string device_;
};

} // namespace radiosim

#endif
