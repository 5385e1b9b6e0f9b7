// kovhost finding its module by name, and the device behind each open: the
// lock that keeps a second host off the radio, the device named in every
// failure, no port left behind by a failed open, and a status download that
// cannot be the radio's state.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/radiosim_process.h"
#include "tests/support/temp_folder.h"

namespace {

using Args = std::vector<std::string>;
using testsupport::ChildProcess;
using testsupport::ChildResult;
using testsupport::TempFolder;

// Each environment entry has the form NAME=value. The exit code, output and error output come back
// together once the child has ended.
ChildResult RunKovhost(const Args &args, const Args &environment = {}) {
    return testsupport::RunChild(KOVHOST_PATH, args, environment);
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A file of the test's own that opens and is no serial line. Not /dev/null:
// the device lock on it is shared with every test running beside this one.
class NotASerialLine {
public:
    NotASerialLine() : path_(dir_.Write("not-a-serial-line", "")) {}
    const std::string &Path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in the order of their declaration,
    // and path_ is the result of writing into this folder. The file has to last as long as the
    // object, since the tests hand its path to child processes.
    TempFolder dir_{"kovhost_device_test"};
    std::string path_;
};

constexpr const char *kFt990Name = "Yaesu FT-990 Transceiver";
constexpr const char *kFt736Name = "Yaesu FT-736R Transceiver";

TEST(KovhostModuleByName, FindsBothModulesByEveryNameBesideItsBuild) {
    const TempFolder empty; // a module directory without modules is passed over
    // Each module is asked for by its library name, by that name with .so, and by its radio's
    // name. As KOV_MODULE_DIR holds nothing, a match has to come from another place in the search.
    const std::pair<const char *, const char *> cases[] = {
        {"kov_ft99", kFt990Name}, {"kov_ft99.so", kFt990Name}, {"ft990", kFt990Name},
        {"kov_ft73", kFt736Name}, {"kov_ft73.so", kFt736Name}, {"ft736r", kFt736Name},
    };
    for (const auto &[name, driverName] : cases) {
        SCOPED_TRACE(name);
        const ChildResult run = RunKovhost({name, "name"}, {"KOV_MODULE_DIR=" + empty.Path()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string(driverName) + "\n");
    }
}

TEST(KovhostModuleByName, TheModuleDirectoryComesFirstAndAMissingNameListsThePlaces) {
    const TempFolder dir;
    // A kov_ft99.so there that is in truth the FT-736R's module.
    std::filesystem::create_symlink(FT73_PATH, dir.Path() + "/kov_ft99.so");
    // The name ft990 leads to the file kov_ft99.so, and the link in the module directory is found
    // before the real one. The FT-736R's name in the output is the proof, since the genuine module
    // would answer as the FT-990.
    const ChildResult found = RunKovhost({"ft990", "name"}, {"KOV_MODULE_DIR=" + dir.Path()});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, std::string(kFt736Name) + "\n");

    // A name that belongs to no known radio is tried as a file name with .so added. The error
    // lists the module directory first, in the order of the search, and exit code 2 sets this
    // apart from a command that failed in a running session, which gives 1.
    const ChildResult missing = RunKovhost({"ft1000", "name"}, {"KOV_MODULE_DIR=" + dir.Path()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.err, "kovhost: cannot find module ft1000: no readable "
                                      "ft1000.so in " +
                                          dir.Path() + ", "))
        << missing.err;
    EXPECT_TRUE(Contains(missing.err, KOV_BUILT_MODULE_DIR)) << missing.err;
    EXPECT_EQ(missing.out, "");
}

TEST(KovhostDevice, ASecondHostOnTheDeviceFailsAtOnceNamingTheHolder) {
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    // The long sleep keeps the port open while the other hosts try it.
    ChildProcess first(KOVHOST_PATH,
                       {"--device", line.SlavePath(), "ft736r", "open 1", "sleep 60000"});
    ASSERT_TRUE(first.Started()) << first.StartError();
    // The second host may start only once this line is out. Without the wait it could reach the
    // device first and open it.
    ASSERT_TRUE(first.WaitForOutput("opened COM1\n")) << first.Out();

    // Through another port number and another way of naming the device.
    const ChildResult second = RunKovhost({"--device", line.SlavePath(), "ft990", "open 4"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "kovhost: open 4: cannot open COM4 (" + line.SlavePath() +
                              "): " + line.SlavePath() + " is in use by another program (pid " +
                              std::to_string(first.Pid()) + ")\n");
    // The device now comes from KOV_COM2 instead of the option, and the other host's lock still
    // has to be noticed. The full text was compared above, so here the start of the reason is
    // enough.
    const ChildResult byVariable =
        RunKovhost({"ft736r", "open 2"}, {"KOV_COM2=" + line.SlavePath()});
    EXPECT_EQ(byVariable.exitCode, 1);
    EXPECT_TRUE(Contains(byVariable.err, "is in use by another program (pid ")) << byVariable.err;

    // The first host is killed in its sleep and never runs a close command, so the lock has to end
    // with its process for the next open to succeed.
    first.Kill();
    const ChildResult after = RunKovhost({"--device", line.SlavePath(), "ft736r", "open 4"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST(KovhostDevice, ThePortIsFreedByItsCloseAndByAFailedOpen) {
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    // The lock is per open file, so a second open in the same process finds
    // a lock that was not let go.
    const ChildResult reopened =
        RunKovhost({"--device", line.SlavePath(), "ft736r", "open 1; close; open 1; close"});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.err;
    EXPECT_EQ(Count(reopened.out, "opened COM1\n"), 2) << reopened.out;

    const NotASerialLine notSerial;
    // With --keep-going the second open runs although the first failed. Both must report error
    // 117: a lock left by the first would turn the second message into one about a device in use.
    const ChildResult failed =
        RunKovhost({"--keep-going", "--device", notSerial.Path(), "ft736r", "open 1; open 1"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(Count(failed.err,
                    "cannot open COM1 (" + notSerial.Path() + "): KOVOpen failed with error 117"),
              2)
        << failed.err;
}

TEST(KovhostDevice, ManyFailedOpensLeaveThePortTableUsable) {
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    // A plain file opens, then refuses the serial line's settings: each
    // failed KOVOpen leaves a port open for the host to close. The port layer
    // holds 64 open ports.
    const NotASerialLine notSerial;
    std::string script;
    // One more round than the table has places. If each failed open kept its port, the 65th would
    // find the table full and report something other than error 117, and COM2 could not be opened
    // afterwards.
    for (int i = 0; i < 65; ++i)
        script += "open 1; ";
    script += "open 2; close";
    const ChildResult run =
        RunKovhost({"--keep-going", "ft736r", script},
                   {"KOV_COM1=" + notSerial.Path(), "KOV_COM2=" + line.SlavePath()});
    EXPECT_EQ(Count(run.err, "cannot open COM1 (" + notSerial.Path() +
                                 "): KOVOpen failed with error 117 "
                                 "(invalid category: not a serial device)"),
              65)
        << run.err;
    // Success on COM2 is read from the output, because under --keep-going the earlier failures
    // already decide the exit code.
    EXPECT_TRUE(Contains(run.out, "opened COM2\nclosed COM2\n")) << run.out << run.err;
}

TEST(KovhostDevice, EveryFailedOpenNamesTheDeviceItTried) {
    // The child also sees this process's environment, so a KOV_COM0 set in the shell that runs the
    // tests would give COM0 a device and spoil the first case.
    unsetenv("KOV_COM0");
    struct Case {
        const char *name;
        Args args;
        Args environment;
        const char *error;
    };
    // The whole error text is compared, so each case shows which source of the device won. The
    // default device is numbered one below the port, COM200 being /dev/ttyS199, which leaves COM0
    // without one. In the last case the message names the option's path and not the variable's
    // /dev/null.
    const Case cases[] = {
        {"COM0 without its variable",
         {"ft990", "open 0"},
         {},
         "kovhost: open 0: cannot open COM0: COM0 has no device of its own; set KOV_COM0 or "
         "give --device\n"},
        {"COM0 through the variable",
         {"ft990", "open 0"},
         {"KOV_COM0=/nonexistent/radio"},
         "kovhost: open 0: cannot open COM0 (/nonexistent/radio): KOVOpen failed with error 110 "
         "(open failed: no such device)\n"},
        {"the default device of COM200",
         {"ft736r", "open 200"},
         {},
         "kovhost: open 200: cannot open COM200 (/dev/ttyS199): KOVOpen failed with error 110 "
         "(open failed: no such device)\n"},
        {"--device over the variable",
         {"--device", "/nonexistent/usb", "ft736r", "open 3"},
         {"KOV_COM3=/dev/null"},
         "kovhost: open 3: cannot open COM3 (/nonexistent/usb): KOVOpen failed with error 110 "
         "(open failed: no such device)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = RunKovhost(c.args, c.environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.error);
    }
}

// KOV_COM5 names a path that does not exist, so the session works only if --device overrides it.
// The simulator starts at 145500000 Hz, and finding 144300000 at the end shows that the command
// arrived. Finish comes before State, so the state is read after the simulator has ended.
TEST(KovhostDevice, TheDeviceOptionReachesTheRadio) {
    testsupport::RadioSimProcess radio("ft736r", {"--exit-after-close", "1"},
                                       "frequency 145500000 mode 4\n");
    ASSERT_TRUE(radio.Started()) << radio.StartError();
    const ChildResult run = RunKovhost(
        {"--device", radio.Device(), "ft736r", "open 5", "set frequency 144300000", "close"},
        {"KOV_COM5=/nonexistent"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    radio.Finish();
    EXPECT_EQ(radio.State().Number("frequency", "", "frequency"), 144300000);
}

TEST(KovhostStatus, AnImplausibleDownloadIsTakenAgainAndNeverShown) {
    // Mode 200: a value the FT-990 never reports, as a garbled download shows.
    testsupport::RadioSimProcess radio("ft990", {"--exit-after-close", "2", "--pace-step-ms", "0"},
                                       "vfo a frequency 14074000 mode 200 filter 0\n"
                                       "vfo b frequency 7040000 mode 200 filter 0\n");
    // The simulator is told to exit after two closes because the session makes two: one to reopen
    // the port for the second download, and one when it gives up.
    ASSERT_TRUE(radio.Started()) << radio.StartError();
    const ChildResult run =
        RunKovhost({"--device", radio.Device(), "ft990", "open 1", "status", "record"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string where = "COM1 (" + radio.Device() + ")";
    EXPECT_EQ(run.err, "kovhost: the status download is implausible (mode 200 is outside "
                       "0..11); reopening " +
                           where +
                           " to download it again\n"
                           "kovhost: status: the status download was implausible again (mode "
                           "200 is outside 0..11): the radio's state is unknown; closed " +
                           where + "\n");
    // The frequency in the bad download looks sensible by itself, yet no part of that record may
    // be printed. The record command after status must not run either, as the session has stopped.
    EXPECT_FALSE(Contains(run.out, "Frequency:")) << run.out;
    EXPECT_FALSE(Contains(run.out, "14074000")) << run.out;
    radio.Finish();
    // Counts the downloads on the radio's side: the first and a single repeat. A third would mean
    // that the retry goes on or that a later command asked again.
    int requests = 0;
    for (const std::string &step : radio.Traffic())
        requests += Contains(step, "status request") ? 1 : 0;
    EXPECT_EQ(requests, 2);
}

} // namespace
