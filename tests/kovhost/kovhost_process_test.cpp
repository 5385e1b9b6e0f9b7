// kovhost run as a program: loading failures, a missing device, the module
// listings, scripts, and a radio that never answers on a pseudo-terminal.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/judged_run.h"
#include "tests/support/radiosim_process.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;

using RunResult = testsupport::ChildResult;
using testsupport::TempFolder;

// Where kovhost's standard streams go besides the defaults (captured in
// files, standard input holding the given text).
struct Streams {
    // Can be replaced, so that the usage tests run radiosim through the same helpers.
    std::string program = KOVHOST_PATH;
    std::string input;       // a path to read instead of the text
    std::string output;      // a path to write instead of the file
    bool closedPipe = false; // standard output: a pipe nobody reads
};

// A path left empty keeps the default: standard input then holds stdinText, and standard output is
// captured.
testsupport::ChildStreams ChildStreamsOf(const std::string &stdinText, const Streams &streams) {
    testsupport::ChildStreams child;
    child.input = stdinText;
    child.inputPath = streams.input;
    child.outputPath = streams.output;
    child.unreadOutput = streams.closedPipe;
    return child;
}

// kovhost running with these arguments and extra environment. A run that
// hangs is killed, so that a hang fails the test rather than the whole suite.
class Kovhost {
public:
    // With the default empty stdinText, a kovhost that turns to standard input meets its end at
    // once instead of waiting for someone to type.
    Kovhost(const Args &args, const Args &environment = {}, const std::string &stdinText = "",
            const Streams &streams = {})
        : process_(streams.program, args, environment, ChildStreamsOf(stdinText, streams)) {
        // A constructor cannot use the ASSERT macros, since they return from the function they
        // stand in. The failure is recorded here and the test carries on to its own checks.
        if (!process_.Started()) ADD_FAILURE() << process_.StartError();
    }

    void Signal(int number) const { process_.Signal(number); }
    std::string Out() const { return process_.Out(); }
    std::string Err() const { return process_.Err(); }

    // Waits until the output or the error output holds `part`.
    bool WaitFor(const std::string &part, bool inErr = false) const {
        // A false result means the text did not appear, so callers assert on it before they go on
        // to send a signal.
        return inErr ? process_.WaitForError(part, kLimit) : process_.WaitForOutput(part, kLimit);
    }

    RunResult Wait() { return process_.Finish(kLimit); }

private:
    // The limit counts for each wait separately: a test that waits for some text and then for the
    // end may take longer than 60 seconds in all.
    static constexpr std::chrono::seconds kLimit{60};
    testsupport::ChildProcess process_;
};

// Runs kovhost to its end, standard input from stdinText.
RunResult RunKovhost(const Args &args, const Args &environment = {},
                     const std::string &stdinText = "", const Streams &streams = {}) {
    return Kovhost(args, environment, stdinText, streams).Wait();
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(KovhostLoading, RefusesWhatIsNotADriverWithASentence) {
    struct Case {
        const char *name;
        Args args;
        const char *message;
    };
    // kovhost's own executable serves as a file that exists but cannot be loaded as a module, so
    // that failure is not about a missing path. The first two messages are compared only up to the
    // point where the reason follows. The last case binds by ordinal and so fails on the missing
    // kov_module table, not on the missing KOVOpen.
    const Case cases[] = {
        {"no such file",
         {"/nonexistent/kov_ft99.so", "name"},
         "cannot load module /nonexistent/kov_ft99.so: "},
        {"not a shared library", {KOVHOST_PATH, "name"}, "cannot load module "},
        {"no entry points",
         {NOT_A_DRIVER_PATH, "name"},
         NOT_A_DRIVER_PATH " is not a KOV driver module: KOVOpen is missing"},
        {"no table to bind by ordinal",
         {"--by-ordinal", NOT_A_DRIVER_PATH, "name"},
         "is not a KOV driver module: it has no kov_module table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = RunKovhost(c.args);
        // Exit code 2 with no output shows that the session never began: the name command would
        // have printed a line.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(KovhostOpen, AMissingOrWrongDeviceFailsWithTheErrorAndItsMeaning) {
    // A plain file of the test's own opens and is no serial line (not
    // /dev/null, whose device lock every test beside this one shares).
    TempFolder dir;
    const std::string notSerial = dir.Write("not-a-serial-line", "");
    const std::pair<std::string, const char *> cases[] = {
        {"/nonexistent", "KOVOpen failed with error 110 (open failed: no such device)"},
        {notSerial, "KOVOpen failed with error 117 (invalid category: not a serial device)"},
    };
    // Both modules have to report the same error numbers, and kovhost the same meaning for them,
    // so each device is tried with each module.
    for (const char *module : {FT99_PATH, FT73_PATH}) {
        for (const auto &[device, message] : cases) {
            SCOPED_TRACE(std::string(module) + " on " + device);
            const RunResult run = RunKovhost({module, "open 9", "name"}, {"KOV_COM9=" + device});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(Contains(run.err, "cannot open COM9 (" + device + "): ")) << run.err;
            EXPECT_TRUE(Contains(run.err, message)) << run.err;
            // The name command prints the module's name, which ends in "Transceiver". That word in
            // the output would mean the session went on after the failed open.
            EXPECT_FALSE(Contains(run.out, "Transceiver")) << "ran on after the failure";
        }
    }
}

TEST(KovhostCommands, StopsAtTheFirstFailureUnlessToldToKeepGoing) {
    const RunResult stopped = RunKovhost({FT99_PATH, "status", "name"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.err, "kovhost: status: no port is open: use 'open PORT' first\n");
    EXPECT_EQ(stopped.out, "");

    // --keep-going changes how far the session runs, not its result: name succeeds as the last
    // command, and the exit code is still 1 because of the unknown one before it.
    const RunResult going = RunKovhost({"--keep-going", FT99_PATH, "frobnicate", "name"});
    EXPECT_EQ(going.exitCode, 1);
    EXPECT_TRUE(Contains(going.err, "unknown command 'frobnicate'")) << going.err;
    EXPECT_EQ(going.out, "Yaesu FT-990 Transceiver\n");
}

TEST(KovhostCommands, ReadsScriptsAndStandardInputLineByLine) {
    TempFolder dir;
    const std::string script = dir.Write("session.kov", "# names first\n"
                                                        "name; lasterror   # both\n"
                                                        "\n"
                                                        "memread 5\n"
                                                        "name\n");
    const RunResult run = RunKovhost({FT73_PATH, "--script", script});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Yaesu FT-736R Transceiver\nlast error: 0 (no error)\n");
    EXPECT_EQ(run.err, "kovhost: " + script + ":4: no port is open: use 'open PORT' first\n");

    const RunResult piped = RunKovhost({FT99_PATH}, {}, "name\nset frequency 1.5\nname\n");
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.out, "Yaesu FT-990 Transceiver\n");
    EXPECT_TRUE(Contains(piped.err, "kovhost: stdin:2: '1.5' is not a frequency")) << piped.err;

    // A transcript shows each command before what it printed, comments gone.
    const RunResult echoed = RunKovhost({"--echo", FT73_PATH, "--script", script});
    // Two commands on one script line are echoed as two, each after a blank line. memread is
    // echoed before it fails, and its error goes to the error output, so nothing follows its echo
    // here.
    EXPECT_EQ(echoed.out, "\nkovhost> name\nYaesu FT-736R Transceiver\n"
                          "\nkovhost> lasterror\nlast error: 0 (no error)\n"
                          "\nkovhost> memread 5\n");

    const RunResult missing = RunKovhost({FT99_PATH, "--script", "/nonexistent/script"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.err, "cannot read the script /nonexistent/script")) << missing.err;
}

TEST(KovhostListings, ExportsOfBothModulesByNameAndByOrdinal) {
    for (const char *binding : {"", "--by-ordinal"}) {
        SCOPED_TRACE(binding);
        Args args{FT99_PATH, "exports"};
        // Binding by name is the default and has no option here, so only the second round adds
        // one. The expected rows are the same for both rounds.
        if (*binding != '\0') args.insert(args.begin(), binding);
        const RunResult ft99 = RunKovhost(args);
        EXPECT_EQ(ft99.exitCode, 0) << ft99.err;
        EXPECT_TRUE(Contains(ft99.out, "kov_ft99: Drivers for KOV.EXE\n")) << ft99.out;
        EXPECT_TRUE(Contains(ft99.out, "      2  KOVOpen            bound        same\n"))
            << ft99.out;
        EXPECT_TRUE(Contains(ft99.out, "     16  KOVSaveUserConfig  bound        same\n"))
            << ft99.out;
    }
    const RunResult ft73 = RunKovhost({FT73_PATH, "exports"});
    EXPECT_EQ(ft73.exitCode, 0) << ft73.err;
    EXPECT_TRUE(Contains(ft73.out, "     13  KOVSetStatus       bound        same\n")) << ft73.out;
    // An entry point that kov_ft73 lacks still gets a row, with a dash where the ordinal would
    // stand, and does not make the command fail.
    EXPECT_TRUE(Contains(ft73.out, "      -  KOVConfiguration   not listed   missing\n"))
        << ft73.out;
    // Two lines besides the sixteen rows, with the row for the missing entry point counted among
    // the sixteen.
    EXPECT_EQ(std::count(ft73.out.begin(), ft73.out.end(), '\n'), 2 + 16);
}

TEST(KovhostListings, StringTablesOfBothModules) {
    const RunResult ft73 = RunKovhost({FT73_PATH, "strings"});
    EXPECT_EQ(ft73.exitCode, 0) << ft73.err;
    EXPECT_EQ(ft73.out, "Bundle  Code page     Id  Text\n"
                        "  3782        850  60500  LSB\n"
                        "  3782        850  60501  USB\n"
                        "  3782        850  60502  CW\n"
                        "  3782        850  60503  CW Narrow\n"
                        "  3782        850  60504  FM\n"
                        "  3782        850  60505  FM Narrow\n");

    const RunResult ft99 = RunKovhost({"--by-ordinal", FT99_PATH, "strings"});
    EXPECT_EQ(ft99.exitCode, 0) << ft99.err;
    // One heading, then the rows of three bundles with 4, 12 and 2 strings, which makes 19 lines.
    // The rows checked below take one from each bundle.
    EXPECT_EQ(std::count(ft99.out.begin(), ft99.out.end(), '\n'), 1 + 4 + 12 + 2);
    for (const char *row :
         {"  3763        850  60200  2.4 kHz\n", "  3782        850  60511  PKT(FM)\n",
          "  3807        850  60901  VFO B\n"})
        EXPECT_TRUE(Contains(ft99.out, row)) << row;
}

// A pseudo-terminal whose far end nobody answers: a radio switched off.
class SilentRadio {
public:
    SilentRadio() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        // A constructor cannot return a result, so a failed step leaves slavePath_ empty, and
        // Ready reports that. A master that was already opened is still closed by the destructor.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        // ptsname may return a buffer that its next call overwrites, so the name is copied into
        // the string at once.
        slavePath_ = ptsname(master_);
        // Without this, Received would block in read as soon as the waiting bytes were used up,
        // because nothing more may ever come.
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    // The object owns the descriptor and must outlive the kovhost run: closing the master hangs up
    // the line for whoever has the other end open. A copy of the object would close the same
    // descriptor a second time.
    ~SilentRadio() {
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return !slavePath_.empty(); }
    const std::string &SlavePath() const { return slavePath_; }
    // Everything the driver sent so far.
    std::string Received() {
        std::string bytes;
        char buffer[256];
        // Reading takes the bytes out of the terminal, so a second call returns only what arrived
        // after the first. The loop ends when read gives 0 or -1, either because nothing is
        // waiting or because the other end has been closed. Bytes sent before that close are still
        // delivered first.
        for (ssize_t count; (count = read(master_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// The length is given because the frame starts with zero bytes. Built from the literal alone, the
// string would end at the first of them and be empty.
const std::string kCloseFrame("\x00\x00\x00\x00\x80", 5);

// A silent radio is no error here, since kov_ft73 shows the values last set and does not read them
// from the radio. The last five bytes on the line prove the close: they must be the close frame,
// with nothing sent after it.
TEST(KovhostSilentRadio, Ft73StatusAndSMeterFinishAndThePortIsClosed) {
    SilentRadio radio;
    ASSERT_TRUE(radio.Ready());
    const RunResult run =
        RunKovhost({FT73_PATH, "open 7; status; smeter; close"}, {"KOV_COM7=" + radio.SlavePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, "opened COM7\nVFO byte:   not written\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\nS-meter: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "closed COM7\n")) << run.out;
    const std::string sent = radio.Received();
    EXPECT_GE(sent.size(), 5u);
    EXPECT_EQ(sent.substr(sent.size() - 5), kCloseFrame);
}

// kov_ft99 does download its status, so silence shows up as 0 Hz and is reported as an error.
// --keep-going lets smeter and close still run, and the error text is compared whole to show that
// neither of them adds a message.
TEST(KovhostSilentRadio, Ft99StatusDownloadThatBringsNothingIsReported) {
    SilentRadio radio;
    ASSERT_TRUE(radio.Ready());
    const RunResult run = RunKovhost({"--keep-going", FT99_PATH, "open 7; status; smeter; close"},
                                     {"KOV_COM7=" + radio.SlavePath()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kovhost: status: the status download brought back 0 Hz: "
                       "the radio did not answer\n");
    EXPECT_TRUE(Contains(run.out, "VFO byte:   not written (this call downloaded the status)\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "\nS-meter: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "closed COM7\n")) << run.out;
}

TEST(KovhostSilentRadio, ClosesAnOpenPortAtExitUnlessToldToKeepIt) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-open" : "default");
        SilentRadio radio;
        ASSERT_TRUE(radio.Ready());
        // No close command is given, so a close frame can only come from kovhost ending the
        // session by itself.
        Args args{FT73_PATH, "open 7", "set frequency 145M", "get frequency"};
        if (keep) args.insert(args.begin(), "--keep-open");
        const RunResult run = RunKovhost(args, {"KOV_COM7=" + radio.SlavePath()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "frequency: 145000000 Hz\n")) << run.out;
        const std::string sent = radio.Received();
        // On a shorter string, size() - 5 would wrap round to a huge number and substr would
        // throw, so the test has to stop here.
        ASSERT_GE(sent.size(), 5u);
        // The frame sent to the radio and the message to the user have to agree: both are there by
        // default, and both are absent with --keep-open.
        EXPECT_EQ(sent.substr(sent.size() - 5) == kCloseFrame, !keep);
        EXPECT_EQ(Contains(run.out, "closed COM7\n"), !keep) << run.out;
    }
}

TEST(KovhostCommandLine, VersionAndUsageErrorsReadAlikeInBothTools) {
    const RunResult version = RunKovhost({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kovhost [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    const std::pair<const char *, Args> cases[] = {
        {KOVHOST_PATH, {FT73_PATH, "--bogus"}},
        {KOVHOST_PATH, {}},
        {KOVHOST_PATH, {"-c"}},
        {RADIOSIM_PATH, {"--radio", "ft990", "--bogus"}},
        {RADIOSIM_PATH, {}},
        {RADIOSIM_PATH, {"--radio", "ft990", "--smeter", "256"}},
    };
    // \1 repeats the name matched at the start, so a tool cannot point to the other tool's help.
    // regex_match has to cover the whole error output, which allows exactly one line of
    // explanation before the hint.
    const std::regex usage("(kovhost|radiosim): [^\n]+\nRun '\\1 --help' for the options\\.\n");
    for (const auto &[program, args] : cases) {
        // The helper starts whatever program the streams name, so the radiosim cases run through
        // RunKovhost as well.
        Streams streams;
        streams.program = program;
        const RunResult run = RunKovhost(args, {}, "", streams);
        EXPECT_EQ(run.exitCode, 2) << program;
        EXPECT_TRUE(std::regex_match(run.err, usage)) << run.err;
    }
}

TEST(KovhostCommands, ScriptFromStandardInputRunsAfterTheOtherCommands) {
    // The script option stands before name, yet name runs first: the output starts with the
    // driver's name, followed by the two lines from the script. The order of the arguments does
    // not decide this.
    const RunResult run = RunKovhost({FT73_PATH, "--script", "-", "name"}, {}, "lasterror\nname\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Yaesu FT-736R Transceiver\nlast error: 0 (no error)\n"
                       "Yaesu FT-736R Transceiver\n");

    // Lines of a script read from standard input are numbered from 1 under the name "stdin", as
    // they are without the option.
    const RunResult failing = RunKovhost({FT73_PATH, "--script", "-"}, {}, "name\nsleep x\nname\n");
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_EQ(failing.err, "kovhost: stdin:2: 'x' is not a time in ms (0 to 3600000)\n");
}

// A folder can be opened for reading on Linux, and only the read itself fails. A check of the open
// alone would therefore take it for an empty script and end with success.
TEST(KovhostCommands, AnUnreadableScriptOrInputIsAnErrorNotAnEmptySession) {
    TempFolder dir;
    const std::string &folder = dir.Path();
    const RunResult script = RunKovhost({FT73_PATH, "--script", folder});
    EXPECT_EQ(script.exitCode, 2);
    EXPECT_EQ(script.err, "kovhost: cannot read the script " + folder + ": Is a directory\n");
    EXPECT_EQ(script.out, "");

    Streams fromFolder;
    fromFolder.input = folder;
    // Standard input is read in two ways, asked for by "-" and by default without commands, and
    // both must notice the failed read. The exit code is 1 here, while a script that is named by
    // its path and cannot be read gives 2.
    for (const Args &args : {Args{FT73_PATH, "--script", "-"}, Args{FT73_PATH}}) {
        const RunResult input = RunKovhost(args, {}, "", fromFolder);
        EXPECT_EQ(input.exitCode, 1);
        EXPECT_EQ(input.err, "kovhost: cannot read stdin: Is a directory\n");
    }
}

TEST(KovhostMessages, AFailedCommandIsNamedOnce) {
    // Each of these fails without an open port and has to produce exactly one line of error, since
    // the loop below pairs the lines with the commands in order.
    const char *commands[] = {"memwrite 5 mode", "set frequency", "set frequency 14 195 000",
                              "smeter --every",  "close now",     "status c",
                              "memlist 5-1",     "sleep forever", "get colour"};
    Args args{"--keep-going", FT99_PATH};
    args.insert(args.end(), std::begin(commands), std::end(commands));
    const RunResult run = RunKovhost(args);
    std::istringstream lines(run.err);
    for (const char *command : commands) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << command;
        // rfind with position 0 can match only at the start of the line, so this tests a prefix.
        EXPECT_EQ(line.rfind(std::string("kovhost: ") + command + ": ", 0), 0u) << line;
        // The verb is the text before the first space: "memwrite 5 mode" gives "memwrite". The
        // prefix already contains it once, so a count of 2 means that the message repeats the
        // command.
        const std::string verb = std::string(command).substr(0, std::string(command).find(' '));
        size_t count = 0;
        for (size_t at = line.find(verb); at != std::string::npos; at = line.find(verb, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << line;
    }
}

TEST(KovhostSilentRadio, OutputThatCannotBeWrittenEndsTheSessionWithAnError) {
    // /dev/full refuses every write with "No space left on device". Writing to a pipe without a
    // reader also raises SIGPIPE, which ends a process by default, so exit code 1 and a message
    // require that kovhost survives the signal.
    const std::pair<Streams, const char *> cases[] = {
        {Streams{KOVHOST_PATH, "", "/dev/full", false}, "No space left on device"},
        {Streams{KOVHOST_PATH, "", "", true}, "Broken pipe"},
    };
    for (const auto &[streams, reason] : cases) {
        SCOPED_TRACE(reason);
        SilentRadio radio;
        ASSERT_TRUE(radio.Ready());
        // name comes first because it prints without needing the radio: its output must fail
        // before open 7 gets a chance to send anything.
        const RunResult run = RunKovhost({FT73_PATH, "name", "open 7", "close"},
                                         {"KOV_COM7=" + radio.SlavePath()}, "", streams);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("kovhost: cannot write the output: ") + reason + "\n");
        // Nobody reads the answers: no further command drove the radio.
        EXPECT_EQ(radio.Received(), "");
    }
    // The help text is output like any other, so failing to write it has to end in an error as
    // well.
    Streams full;
    full.output = "/dev/full";
    const RunResult help = RunKovhost({"--help"}, {}, "", full);
    EXPECT_EQ(help.exitCode, 1);
    EXPECT_EQ(help.err, "kovhost: cannot write the output: No space left on device\n");
}

TEST(KovhostSilentRadio, SMeterWithCountZeroPollsUntilCtrlCThenThePortIsClosed) {
    SilentRadio radio;
    ASSERT_TRUE(radio.Ready());
    Kovhost kovhost({FT73_PATH, "open 7; smeter --count 0 --every 10; name"},
                    {"KOV_COM7=" + radio.SlavePath()});
    // The third reading shows that the polling is under way, so the signal arrives inside the
    // endless smeter command and not during the open.
    ASSERT_TRUE(kovhost.WaitFor("\n     3  ")) << kovhost.Out();
    kovhost.Signal(SIGINT);
    const RunResult run = kovhost.Wait();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kovhost: interrupted\n");
    EXPECT_FALSE(Contains(run.out, "Transceiver")) << "ran on after Ctrl-C";
    EXPECT_TRUE(Contains(run.out, "  |")) << run.out;
    // "closed COM7" with its line break is 12 characters long, so this demands that it is the last
    // thing printed. The size is tested first because size() - 12 would wrap round on a shorter
    // output.
    EXPECT_TRUE(run.out.size() > 12 && run.out.substr(run.out.size() - 12) == "closed COM7\n")
        << run.out;
    const std::string sent = radio.Received();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent.substr(sent.size() - 5), kCloseFrame);
}

TEST(KovhostSilentRadio, CtrlCDuringTheStatusDownloadWaitsForItAndASecondQuitsAtOnce) {
    for (const int presses : {2, 1}) {
        SCOPED_TRACE(presses);
        SilentRadio radio;
        ASSERT_TRUE(radio.Ready());
        Kovhost kovhost({"--allow-silent", FT99_PATH, "open 7; status; name"},
                        {"KOV_COM7=" + radio.SlavePath()});
        // The signal must arrive while the driver call is running, so the test waits for the line
        // printed ahead of the download. The silent line then keeps the driver waiting for an
        // answer.
        ASSERT_TRUE(kovhost.WaitFor("downloading the radio's status")) << kovhost.Out();
        kovhost.Signal(SIGINT);
        // The second signal may go out only after the first was handled. Two pending signals of
        // the same kind merge into one, and kovhost would then see a single Ctrl-C.
        ASSERT_TRUE(kovhost.WaitFor("waiting for the driver call to return", true));
        if (presses == 2) kovhost.Signal(SIGINT);
        const RunResult run = kovhost.Wait();
        EXPECT_FALSE(Contains(run.out, "Transceiver")) << "ran on after Ctrl-C";
        if (presses == 2) {
            // 130 is 128 plus 2, the number of SIGINT, the usual code of a program ended by
            // Ctrl-C. No close is checked for in this case, because quitting at once does not wait
            // for the driver.
            EXPECT_EQ(run.exitCode, 130);
            EXPECT_TRUE(Contains(run.err, "kovhost: quitting at once\n")) << run.err;
        } else {
            // The download ran to its end, then the session ended cleanly.
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(Contains(run.out, " done in ")) << run.out;
            EXPECT_TRUE(Contains(run.out, "closed COM7\n")) << run.out;
            EXPECT_TRUE(Contains(run.err, "\nkovhost: interrupted\n")) << run.err;
            const std::string sent = radio.Received();
            ASSERT_GE(sent.size(), 5u);
            EXPECT_EQ(sent.substr(sent.size() - 5), kCloseFrame);
        }
    }
}

// radiosim serving every session of a run, with its trace: these tests read
// what the radio answered, which the machine's load can hold up past the
// driver's read time-out, so a failed run is judged by that trace.
testsupport::RadioSimRun Serving() {
    testsupport::RadioSimRun run;
    // One simulator serves several kovhost runs in a row, so it must not leave after the first of
    // them closes the port.
    run.untilStopped = true;
    run.timeoutSeconds = 120;
    return run;
}

using Radio = std::optional<testsupport::RadioSimProcess>;

// An empty result means that nothing held the radio up. It is also the answer when no simulator
// was started, as the optional may still be empty when a test body ends early.
std::string HeldUp(const Radio &radio) {
    return radio ? testsupport::HeldUpForAReadTimeOut(*radio, {}) : std::string();
}

TEST(KovhostSMeter, ReadingsComeWithTheirScaleAndSUnitsFromTheCalibration) {
    TempFolder dir;
    const std::string calibration =
        dir.Write("calibration", "# measured\n0 -54\n100.39 20\n200 60\n");
    // The same reading appears under two scales: 100.39 is S9 by default, and S9+20 with the
    // calibration file, whose middle point puts 20 there. The repeated form adds a bar, and a
    // reading at about half of 200 draws twenty marks.
    const std::pair<Args, std::string> cases[] = {
        {{FT73_PATH, "open 7; smeter"}, "S-meter: 100.39 of 200 (S9)\n"},
        {{"--smeter-calibration", calibration, FT73_PATH, "open 7; smeter"},
         "S-meter: 100.39 of 200 (S9+20)\n"},
        {{FT73_PATH, "open 7; smeter --count 2"}, "1  100.39  S9      |" + std::string(20, '#')},
    };
    // Declared outside both functions because the first starts the radio and the second looks at
    // its trace afterwards. emplace replaces a simulator left from before, so each pass through
    // the body begins with a fresh one.
    Radio radio;
    testsupport::RunJudgedByTheRadio(
        [&] {
            // Raw 128 reads 100.39: S9 on the default scale.
            radio.emplace("ft736r", std::vector<std::string>{"--smeter", "128"}, Serving());
            // Inside a lambda, ASSERT leaves only the lambda, not the test: the code after the
            // judged run is still carried out.
            ASSERT_FALSE(radio->Device().empty());
            for (const auto &[args, line] : cases) {
                const RunResult run = RunKovhost(args, {"KOV_COM7=" + radio->Device()});
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_TRUE(Contains(run.out, line)) << run.out;
            }
        },
        [&] { return HeldUp(radio); });

    // Two points for the same reading 0 make the file unusable. It is refused with exit code 2
    // before name can print, and the message names both the option and the file.
    const std::string bad = dir.Write("bad", "0 -54\n0 10\n");
    const RunResult refused = RunKovhost({"--smeter-calibration", bad, FT73_PATH, "name"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "kovhost: --smeter-calibration: " + bad + ": "))
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

TEST(KovhostStatus, SaysWhereTheRecordComesFrom) {
    Radio ft990;
    Radio ft736r;
    testsupport::RunJudgedByTheRadio(
        [&] {
            // A pace step of 0 ms spares the test the real radio's slow download. The pattern
            // below leaves the measured time open.
            ft990.emplace("ft990", std::vector<std::string>{"--pace-step-ms", "0"}, Serving());
            ft736r.emplace("ft736r", std::vector<std::string>{}, Serving());
            ASSERT_FALSE(ft990->Device().empty());
            ASSERT_FALSE(ft736r->Device().empty());
            const RunResult ft99 =
                RunKovhost({FT99_PATH, "open 7; status; status"}, {"KOV_COM7=" + ft990->Device()});
            EXPECT_EQ(ft99.exitCode, 0) << ft99.err;
            EXPECT_TRUE(std::regex_search(
                ft99.out,
                std::regex("^opened COM7\ndownloading the radio's status \\(1493 bytes, about "
                           "11 s on a real radio\\) \\.\\.\\. done in [0-9]+\\.[0-9] s\n")))
                << ft99.out;
            // Only the first status after an open downloads.
            EXPECT_EQ(ft99.out.find("downloading", ft99.out.find("done in")), std::string::npos);

            // kov_ft73 has nothing to download, so its record can hold only what this session has
            // set: 145.5M arrives as 145500000 Hz, and the mode stays at 0.
            const RunResult ft73 = RunKovhost({FT73_PATH, "open 7; set frequency 145.5M; status"},
                                              {"KOV_COM7=" + ft736r->Device()});
            EXPECT_EQ(ft73.exitCode, 0) << ft73.err;
            // The simulated radio is in FM (4); the record shows the mode nobody set.
            EXPECT_TRUE(Contains(ft73.out,
                                 "Frequency:  145500000 Hz\nMode:       0 (LSB)\n"
                                 "(kov_ft73 never reads the radio: the record holds what was "
                                 "last set)\n"))
                << ft73.out;
            EXPECT_FALSE(Contains(ft73.out, "downloading")) << ft73.out;
        },
        [&] {
            // Either radio being held up explains a failed run, so the second is asked only when
            // the first gives no reason.
            const std::string why = HeldUp(ft990);
            return why.empty() ? HeldUp(ft736r) : why;
        });
}

TEST(KovhostVfo, SetVfoChoosesTheDriversCopyAndGetVfoTellsWhichOne) {
    // Stays alive past the judged run, because the out-of-range check at the end of the test opens
    // the same radio again.
    Radio ft990;
    testsupport::RunJudgedByTheRadio(
        [&] {
            ft990.emplace("ft990", std::vector<std::string>{"--pace-step-ms", "0"}, Serving());
            ASSERT_FALSE(ft990->Device().empty());
            // Without a status yet, 'set vfo' downloads it first.
            const RunResult run = RunKovhost(
                {FT99_PATH, "open 7; set vfo b; get vfo; get frequency; set vfo 'VFO A'; "
                            "get frequency; get vfo; status b; get vfo"},
                {"KOV_COM7=" + ft990->Device()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(Contains(run.out,
                                 "vfo set to 1 (VFO B)\nvfo: 1 (VFO B)\nfrequency: 7050000 Hz\n"
                                 "vfo set to 0 (VFO A)\nfrequency: 14195000 Hz\n"
                                 "vfo: 0 (VFO A)\nVFO byte:   1 (VFO B)\n"))
                << run.out;
            // status b moves the choice as well: get vfo answers 0 before it and 1 after it.
            EXPECT_TRUE(Contains(run.out, "\nvfo: 1 (VFO B)\nclosed COM7\n")) << run.out;
        },
        [&] { return HeldUp(ft990); });

    // Refusals that read nothing from a radio.
    testsupport::RadioSimProcess ft736r("ft736r", {}, Serving());
    // kov_ft73 has no VFO names to choose from, so the command is refused after the open has
    // succeeded, and the whole error consists of that one sentence.
    const RunResult refused =
        RunKovhost({FT73_PATH, "open 7; set vfo b"}, {"KOV_COM7=" + ft736r.Device()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "kovhost: set vfo b: kov_ft73 offers no VFO choice\n");

    // The choices count from 0, so with two of them 2 is the first number out of range.
    const RunResult outOfRange =
        RunKovhost({FT99_PATH, "open 7; set vfo 2"}, {"KOV_COM7=" + ft990->Device()});
    EXPECT_EQ(outOfRange.exitCode, 1);
    EXPECT_TRUE(Contains(outOfRange.err, "VFO choice 2 is out of range: kov_ft99 offers 0 to 1"))
        << outOfRange.err;
}

} // namespace
