/*
 * Opens a line in a fixed order: refuse the CAT port, open and lock the device, check that it has
 * the line, unkey it, arrange the hang-up; a failure after the lock closes the descriptor. From
 * then on Key and Release go through SetLine, and keyedSince_ changes only after SetLine has
 * succeeded, so it tells the last state known to be set. Close puts fd_ to -1, which tells the
 * destructor that nothing is left to release.
 */
#include "tools/kovd/ptt/transmit_line.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/kovd/ptt/line_device.h"

namespace kovd::ptt {

std::unique_ptr<TransmitLine> TransmitLine::Open(const LineSetting &setting,
                                                 const std::string &catDevice, std::string *why,
                                                 LineHooks hooks) {
    SystemCalls &calls = *hooks.calls;
    if (IsSameDevice(calls, setting.device, catDevice)) {
        *why = Describe(setting) + ": " + setting.device + " is the radio's CAT port";
        if (setting.device != catDevice) *why += " (" + catDevice + ")";
        *why += "; the PTT line needs a device of its own";
        return nullptr;
    }
    const int fd = OpenAndLock(calls, setting, why);
    if (fd < 0) return nullptr;
    // The line is ours from here: destruction releases and closes it.
    std::unique_ptr<TransmitLine> line(new TransmitLine(setting, fd, std::move(hooks)));
    // Closing by hand on failure sets fd_ to -1, so the destructor does not try to unkey a device
    // just found to lack this line.
    if (!HasLine(calls, fd, setting, why)) {
        line->Close();
        return nullptr;
    }
    if (!line->Release(why)) {
        line->Close(); // both tries are reported; a third would say nothing new
        return nullptr;
    }
    if (!ArrangeHangUp(calls, fd, setting, why)) return nullptr; // released, then closed
    return line;
}

TransmitLine::TransmitLine(LineSetting setting, int fd, LineHooks hooks)
    : setting_(std::move(setting)), fd_(fd), hooks_(std::move(hooks)) {}

TransmitLine::~TransmitLine() {
    if (fd_ < 0) return;
    std::string why;
    Release(&why); // a failure has been reported
    Close();
}

bool TransmitLine::Key(bool on, std::string *why) {
    if (!on) return Release(why);
    std::string reason;
    if (!SetLine(*hooks_.calls, fd_, setting_, true, &reason)) {
        *why = "cannot key " + Describe(setting_) + ": " + reason;
        return false;
    }
    // Keying at 10 s and again at 12 s leaves 10 s here, so repeated calls cannot stretch the
    // caller's limit on a transmission.
    if (!keyedSince_) keyedSince_ = Clock::now();
    return true;
}

bool TransmitLine::Release(std::string *why) {
    std::string reason;
    if (SetLine(*hooks_.calls, fd_, setting_, false, &reason)) {
        keyedSince_.reset();
        return true;
    }
    Report("unkeying failed (" + reason + "); trying once more");
    // Success here returns true and leaves *why untouched; the first failure then shows only
    // through the report hook.
    if (SetLine(*hooks_.calls, fd_, setting_, false, &reason)) {
        Report("unkeyed on the second try");
        keyedSince_.reset();
        return true;
    }
    Report("unkeying failed again (" + reason + "); the transmitter may still be keyed");
    *why = "cannot unkey " + Describe(setting_) + ": " + reason;
    return false;
}

void TransmitLine::Report(const std::string &text) const {
    if (hooks_.report) hooks_.report("PTT " + Describe(setting_) + ": " + text);
}

void TransmitLine::Close() {
    // The descriptor is gone whatever close says; its lock goes with it.
    if (hooks_.calls->Close(fd_) != 0)
        Report("closing " + setting_.device + " failed (" + std::strerror(errno) + ")");
    fd_ = -1;
}

} // namespace kovd::ptt
