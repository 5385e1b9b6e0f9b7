/*
 * Turns PTT line texts into settings and back, with no device or fake system involved. One table
 * pairs accepted texts with the kind, device and GPIO they must give, and each result also goes
 * through Describe and the parser again, so the two must agree on one format. A second table pairs
 * refused texts with the exact message, and a last test covers the inverted form, which is built
 * by hand because the parser leaves invert off.
 */
#include "tools/kovd/ptt/line_setting.h"

#include <gtest/gtest.h>

namespace kovd::ptt {
namespace {

// The expected fields for one accepted text. The gpio counts for rts and dtr too: they must come
// out with kCm108DefaultGpio, or the comparison in the round trip would depend on a leftover
// value.
struct ParseCase {
    const char *text;
    LineKind kind;
    const char *device;
    int gpio;
};

// Kinds are read in either case, and "03" gives GPIO 3, so the round trip compares settings and
// not texts. What follows the last colon of a cm108 value is not a GPIO merely by its place: "1.3"
// stays in the device name.
const ParseCase kParsed[] = {
    {"rts:/dev/ttyUSB1", LineKind::Rts, "/dev/ttyUSB1", kCm108DefaultGpio},
    {"dtr:/dev/ttyUSB1", LineKind::Dtr, "/dev/ttyUSB1", kCm108DefaultGpio},
    {"RTS:/dev/ttyS0", LineKind::Rts, "/dev/ttyS0", kCm108DefaultGpio},
    {"Dtr:ttyUSB1", LineKind::Dtr, "ttyUSB1", kCm108DefaultGpio},
    {"cm108:/dev/hidraw0", LineKind::Cm108, "/dev/hidraw0", 3},
    {"CM108:/dev/hidraw0:1", LineKind::Cm108, "/dev/hidraw0", 1},
    {"cm108:/dev/hidraw0:8", LineKind::Cm108, "/dev/hidraw0", 8},
    {"cm108:/dev/hidraw2:03", LineKind::Cm108, "/dev/hidraw2", 3},
    // A by-path name keeps its colons; for cm108 only a last ":N" is the GPIO.
    {"rts:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", LineKind::Rts,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", kCm108DefaultGpio},
    {"dtr:/dev/x:3", LineKind::Dtr, "/dev/x:3", kCm108DefaultGpio},
    {"cm108:/dev/hid-usb-0:1.3", LineKind::Cm108, "/dev/hid-usb-0:1.3", 3},
    {"cm108:/dev/hid-usb-0:1.3:4", LineKind::Cm108, "/dev/hid-usb-0:1.3", 4},
    {"cm108:/dev/by-name:5:2", LineKind::Cm108, "/dev/by-name:5", 2},
};

TEST(LineSetting, ReadsEachKindItsDeviceAndTheGpio) {
    for (const ParseCase &c : kParsed) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<LineSetting> setting = ParseLineSetting(c.text, &error);
        // An ASSERT ends the whole test at the first text that fails to parse, since the lines
        // below dereference the setting.
        ASSERT_TRUE(setting) << error;
        EXPECT_EQ(setting->kind, c.kind);
        EXPECT_EQ(setting->device, c.device);
        EXPECT_EQ(setting->gpio, c.gpio);
        // Invert has no place in the text; LineFixture::OpenLine, for one, sets it after parsing.
        EXPECT_FALSE(setting->invert);
        // What Describe writes reads back as the same line.
        EXPECT_EQ(ParseLineSetting(Describe(*setting), &error), setting) << Describe(*setting);
    }
}

struct RefusedCase {
    const char *text;
    const char *error;
};

// "cm108::4" splits at its last colon into an empty device and GPIO 4, and the missing device is
// what gets told. 4294967299 is 2^32 + 3, which would pass as GPIO 3 if the number were cut to 32
// bits.
const RefusedCase kRefused[] = {
    {"", "'' is not KIND:DEVICE, e.g. rts:/dev/ttyUSB1, dtr:/dev/ttyUSB1 or "
         "cm108:/dev/hidraw0[:GPIO]"},
    {"/dev/ttyUSB1", "'/dev/ttyUSB1' is not KIND:DEVICE, e.g. rts:/dev/ttyUSB1, "
                     "dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO]"},
    {"rts", "'rts' is not KIND:DEVICE, e.g. rts:/dev/ttyUSB1, dtr:/dev/ttyUSB1 or "
            "cm108:/dev/hidraw0[:GPIO]"},
    {"cts:/dev/ttyUSB1", "unknown PTT kind 'cts': rts, dtr or cm108"},
    {"cat:/dev/ttyUSB1", "unknown PTT kind 'cat': rts, dtr or cm108"},
    {":/dev/ttyUSB1", "unknown PTT kind '': rts, dtr or cm108"},
    {" rts:/dev/ttyUSB1", "unknown PTT kind ' rts': rts, dtr or cm108"},
    {"rts:", "rts: the device is missing (KIND:DEVICE, e.g. rts:/dev/ttyUSB1, "
             "dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO])"},
    {"dtr:", "dtr: the device is missing (KIND:DEVICE, e.g. rts:/dev/ttyUSB1, "
             "dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO])"},
    {"cm108:", "cm108: the device is missing (KIND:DEVICE, e.g. rts:/dev/ttyUSB1, "
               "dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO])"},
    {"cm108::4", "cm108: the device is missing (KIND:DEVICE, e.g. rts:/dev/ttyUSB1, "
                 "dtr:/dev/ttyUSB1 or cm108:/dev/hidraw0[:GPIO])"},
    {"cm108:/dev/hidraw0:", "cm108: the GPIO after the last ':' is missing"},
    {"cm108:/dev/hidraw0:0", "cm108: the GPIO must be 1..8, not '0'"},
    {"cm108:/dev/hidraw0:9", "cm108: the GPIO must be 1..8, not '9'"},
    {"cm108:/dev/hidraw0:-1", "cm108: the GPIO must be 1..8, not '-1'"},
    {"cm108:/dev/hidraw0:+3", "cm108: the GPIO must be 1..8, not '+3'"},
    {"cm108:/dev/hidraw0:3-", "cm108: the GPIO must be 1..8, not '3-'"},
    {"cm108:/dev/hidraw0:4294967299", "cm108: the GPIO must be 1..8, not '4294967299'"},
};

TEST(LineSetting, SaysWhatIsWrong) {
    for (const RefusedCase &c : kRefused) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseLineSetting(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(LineSetting, DescribesAnInvertedLine) {
    LineSetting setting{LineKind::Dtr, "/dev/ttyUSB1", kCm108DefaultGpio, true};
    EXPECT_EQ(Describe(setting), "dtr:/dev/ttyUSB1 (inverted)");
    setting = {LineKind::Cm108, "/dev/hidraw1", 8, true};
    EXPECT_EQ(Describe(setting), "cm108:/dev/hidraw1:8 (inverted)");
}

} // namespace
} // namespace kovd::ptt
