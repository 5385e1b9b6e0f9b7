// Which line keys the transmitter, as kovd's --ptt KIND:DEVICE names it,
// with the kinds Hamlib's daemon knows: rts:/dev/ttyUSB1, dtr:/dev/ttyUSB1
// (a serial port's modem line) and cm108:/dev/hidraw0[:GPIO] (a GPIO of a
// CM108/CM119 USB sound chip).
#ifndef KOVD_PTT_LINE_SETTING_H
#define KOVD_PTT_LINE_SETTING_H

#include <optional>
#include <string>
#include <string_view>

namespace kovd::ptt {

enum class LineKind { Rts, Dtr, Cm108 };

inline constexpr int kCm108DefaultGpio = 3;
inline constexpr int kCm108MaxGpio = 8;

struct LineSetting {
    LineKind kind = LineKind::Rts;
    std::string device;
    int gpio = kCm108DefaultGpio; // cm108 only: 1..8
    // The line keys on low (--ptt-invert): "keyed" drops the modem line or
    // clears the GPIO, "not keyed" raises or sets it.
    bool invert = false;

    bool operator==(const LineSetting &) const = default;
};

// The kind is read without regard to case (Hamlib's own lists write RTS,
// DTR, CM108). The device is everything after the first colon, so a
// /dev/serial/by-path name keeps its colons; for cm108 a last ":N" of
// digits is the GPIO (a device whose name ends in ":N" is written with its
// GPIO after it). Returns nullopt and says what is wrong in *error.
std::optional<LineSetting> ParseLineSetting(std::string_view text, std::string *error);

// "rts:/dev/ttyUSB1", "cm108:/dev/hidraw0:3", with " (inverted)" after it
// when the line keys on low: for messages and logs.
std::string Describe(const LineSetting &setting);

} // namespace kovd::ptt

#endif
