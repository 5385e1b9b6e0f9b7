// The steps under a transmit line: finding the CAT port under another name,
// opening and locking the line's device, and setting its level, each over
// the system-call seam.
#ifndef KOVD_PTT_LINE_DEVICE_H
#define KOVD_PTT_LINE_DEVICE_H

#include <array>
#include <cstdint>
#include <string>

#include "tools/kovd/ptt/line_setting.h"
#include "tools/kovd/ptt/system_calls.h"

namespace kovd::ptt {

// True when `device` is `catDevice` under another name: the same path once
// symlinks are resolved, the same file, or the same device number. A path
// that cannot be resolved or looked at is compared as written.
bool IsSameDevice(SystemCalls &calls, const std::string &device, const std::string &catDevice);

// Opens the line's device as its kind needs it and takes an exclusive
// flock on that descriptor, as kovd locks the CAT port. -1 and *why when
// either fails, with nothing left open.
int OpenAndLock(SystemCalls &calls, const LineSetting &setting, std::string *why);

// For a serial line: makes sure the device has modem lines.
bool HasLine(SystemCalls &calls, int fd, const LineSetting &setting, std::string *why);

// For a serial line: has the kernel drop the modem lines when the last
// descriptor closes (HUPCL), unless the line keys on low, where dropping
// them would key it.
bool ArrangeHangUp(SystemCalls &calls, int fd, const LineSetting &setting, std::string *why);

// Sets the line keyed or not keyed. *why is the system's reason.
bool SetLine(SystemCalls &calls, int fd, const LineSetting &setting, bool keyed, std::string *why);

// The bytes written to a CM108's hidraw node to drive one GPIO as an output
// at the given level.
using Cm108Report = std::array<uint8_t, 5>;
Cm108Report MakeCm108Report(int gpio, bool high);

} // namespace kovd::ptt

#endif
