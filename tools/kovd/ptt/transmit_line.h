// The line that keys the transmitter: a serial port's RTS or DTR, or a GPIO
// of a CM108/CM119 USB sound chip (line_setting.h). A line is open, locked
// and not keyed from Open on; Release() is the one way out, and destruction
// goes through it.
//
// How each kind is released when kovd dies outright (SIGKILL, a crash), with
// no chance to run Release():
//  - rts, dtr: the descriptor is kovd's alone (never inherited by a child),
//    so the kernel closes the port as the process goes, and with HUPCL set
//    it drops both modem lines as the last descriptor closes: not keyed.
//    An inverted line (keyed on low) is the other way round: dropping the
//    lines would key it, so HUPCL is cleared instead (the port keeps that
//    setting) and the line keeps its last level, as a CM108 GPIO does.
//  - cm108: the chip keeps its GPIO as last set for as long as it has
//    power; closing the hidraw node changes nothing, so a kill while keyed
//    leaves the transmitter keyed.
// What kovd does about a line left keyed: opening a line puts it to not
// keyed before anything else, so the next start of kovd releases it (the
// systemd unit restarts kovd after a kill); the unit's ExecStopPost can do
// the same without a restart by opening the line once (Open, then
// destruction).
// Opening a serial port raises RTS and DTR in the kernel before any program
// can act; Open lowers the line at once, but an interface keyed by a raised
// line sees a pulse of that length. The modem line that is not the PTT line
// is left as the port has it.
#ifndef KOVD_PTT_TRANSMIT_LINE_H
#define KOVD_PTT_TRANSMIT_LINE_H

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/kovd/ptt/line_setting.h"
#include "tools/kovd/ptt/system_calls.h"

namespace kovd::ptt {

struct LineHooks {
    SystemCalls *calls = &SystemCalls::Linux(); // outlives the line
    // Told of every failed unkey as it happens, and of its retry: a log line.
    std::function<void(const std::string &)> report;
};

class TransmitLine {
public:
    using Clock = std::chrono::steady_clock;

    // Refuses the CAT port (`catDevice`, empty when unknown) under any name,
    // opens and locks the line's device and puts the line to not keyed.
    // nullptr and *why when a step fails; nothing is left open then.
    static std::unique_ptr<TransmitLine> Open(const LineSetting &setting,
                                              const std::string &catDevice, std::string *why,
                                              LineHooks hooks = {});
    ~TransmitLine(); // releases the line, then closes it
    TransmitLine(const TransmitLine &) = delete;
    TransmitLine &operator=(const TransmitLine &) = delete;

    // Keys the line (again, when already keyed: the keying time stays), or
    // releases it. A failed call leaves the line as it was.
    bool Key(bool on, std::string *why);
    // Puts the line to not keyed, whatever it was; a failure is reported
    // and the unkey tried once more. False when both tries failed: the
    // transmitter may still be keyed, and Keyed() says so.
    bool Release(std::string *why);

    // What kovd last did to the line: keyed, and since when (the caller's
    // time limit on a transmission counts from here).
    bool Keyed() const { return keyedSince_.has_value(); }
    std::optional<Clock::time_point> KeyedSince() const { return keyedSince_; }
    const LineSetting &Setting() const { return setting_; }

private:
    TransmitLine(LineSetting setting, int fd, LineHooks hooks);
    void Report(const std::string &text) const;
    void Close();

    LineSetting setting_;
    int fd_;
    LineHooks hooks_;
    std::optional<Clock::time_point> keyedSince_;
};

} // namespace kovd::ptt

#endif
