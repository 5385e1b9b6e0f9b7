/*
 * Turns the text of a PTT option into a LineSetting, and a setting back into text for messages.
 * ParseLineSetting cuts at the first colon, looks the kind up in a table and takes the rest as the
 * device; for a CM108, SplitGpio then takes a trailing number off it. Inversion is not part of the
 * text, so the caller sets it afterwards.
 */
#include "tools/kovd/ptt/line_setting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace kovd::ptt {

namespace {

struct KindName {
    LineKind kind;
    std::string_view name;
};

// Read in both directions, by KindOf and NameOf. A kind without an entry here could not be parsed
// and would be described as "?".
constexpr std::array<KindName, 3> kKindNames{{
    {LineKind::Rts, "rts"},
    {LineKind::Dtr, "dtr"},
    {LineKind::Cm108, "cm108"},
}};

constexpr std::string_view kForm =
    "KIND:DEVICE, e.g. rts:/dev/ttyUSB1, dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO]";

std::optional<LineKind> KindOf(std::string_view word) {
    std::string lower(word);
    // Lets "RTS" match "rts". The unsigned char matters, as tolower is undefined for negative
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const KindName &entry : kKindNames)
        if (entry.name == lower) return entry.kind;
    return std::nullopt;
}

std::string_view NameOf(LineKind kind) {
    for (const KindName &entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "?";
}

// True for an empty text as well, so SplitGpio deals with that case first. Signs count as numeric
// so that "-1" is reported as a bad GPIO.
bool LooksNumeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+';
    });
}

// A last ":N" that looks like a number is the GPIO, in range or not, so
// that "cm108:/dev/hidraw0:9" is an error rather than a device's name.
bool SplitGpio(LineSetting &setting, std::string *error) {
    const size_t colon = setting.device.rfind(':');
    if (colon == std::string::npos) return true;
    const std::string tail = setting.device.substr(colon + 1);
    if (tail.empty()) {
        *error = "cm108: the GPIO after the last ':' is missing";
        return false;
    }
    if (!LooksNumeric(tail)) return true;
    int gpio = 0;
    const auto [end, status] = std::from_chars(tail.data(), tail.data() + tail.size(), gpio);
    // Refuses what LooksNumeric let through: "3-" stops before its end, "+3" does not parse
    // because from_chars takes no plus, and a number too big for an int sets the status.
    if (status != std::errc() || end != tail.data() + tail.size() || gpio < 1 ||
        gpio > kCm108MaxGpio) {
        *error =
            "cm108: the GPIO must be 1.." + std::to_string(kCm108MaxGpio) + ", not '" + tail + "'";
        return false;
    }
    setting.gpio = gpio;
    setting.device.erase(colon);
    return true;
}

} // namespace

std::optional<LineSetting> ParseLineSetting(std::string_view text, std::string *error) {
    // The first colon, so that later ones stay in the device: "dtr:/dev/x:1" names the device
    // "/dev/x:1".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Appended in turn: GCC 12 misreads "'" + std::string as an overlapping copy.
        *error = std::string("'").append(text).append("' is not ").append(kForm);
        return std::nullopt;
    }
    const std::optional<LineKind> kind = KindOf(text.substr(0, colon));
    if (!kind) {
        *error = "unknown PTT kind '" + std::string(text.substr(0, colon)) + "': rts, dtr or cm108";
        return std::nullopt;
    }
    LineSetting setting;
    setting.kind = *kind;
    setting.device = std::string(text.substr(colon + 1));
    if (*kind == LineKind::Cm108 && !SplitGpio(setting, error)) return std::nullopt;
    // Checked after SplitGpio, which can empty the device: "cm108::3" leaves ":3", and taking off
    // the GPIO leaves nothing.
    if (setting.device.empty()) {
        *error =
            std::string(NameOf(*kind)) + ": the device is missing (" + std::string(kForm) + ")";
        return std::nullopt;
    }
    return setting;
}

std::string Describe(const LineSetting &setting) {
    std::string text = std::string(NameOf(setting.kind)) + ":" + setting.device;
    // The GPIO is shown even when it was not given, so the log tells which default is in use.
    if (setting.kind == LineKind::Cm108) text.append(":").append(std::to_string(setting.gpio));
    if (setting.invert) text += " (inverted)";
    return text;
}

} // namespace kovd::ptt
