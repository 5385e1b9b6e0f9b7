// kovhost: loads a KOV driver module and drives it from the command line, a
// script, standard input or an interactive prompt.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "kov_version.h"
#include "tools/common/command_line.h"
#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/module_lookup.h"
#include "tools/hostlib/smeter_scale.h"
#include "tools/kovhost/command_parser.h"
#include "tools/kovhost/command_runner.h"
#include "tools/kovhost/help_text.h"
#include "tools/kovhost/host_session.h"
#include "tools/kovhost/interrupt.h"
#include "tools/kovhost/line_editor.h"
#include "tools/kovhost/line_reader.h"

namespace {

// The status when a command or the session fails; a script, calibration or module that cannot be
// had gives tools::kExitUsage instead.
constexpr int kExitFailure = 1;
// As a script name this stands for standard input: OpenScript opens nothing for it and RunBatch
// reads stdin.
constexpr const char *kStandardInput = "-";

// CLI11 writes into these members through references bound in AddInputOptions and
// AddSessionOptions, so the object has to outlive the parse. The initial values hold when an
// option is absent.
struct Arguments {
    std::string modulePath;
    // Loose words after MODULE; CommandLineCommands turns them into commands.
    std::vector<std::string> words;
    std::vector<std::string> commands;
    std::string scriptPath;
    std::string calibrationPath;
    bool byOrdinal = false;
    bool keepGoing = false;
    kovhost::SessionOptions session;
};

// Runs the lines of a stream until its end; a read error counts as a failure.
void RunStream(kovhost::CommandRunner &runner, std::FILE *input, const std::string &name) {
    kovhost::LineReader reader(input);
    // Stopped() is asked before each read, so a stopped runner takes no further line from the
    // input. The number starts at 1 and labels the line, as in "stdin:3".
    for (int number = 1; !runner.Stopped(); ++number) {
        const std::optional<std::string> line = reader.Next();
        // Also taken when Ctrl-C cut the wait short; Error() is then empty and no read failure is
        // added below.
        if (!line) break;
        runner.RunLine(fmt::format("{}:{}", name, number), *line);
    }
    if (!reader.Error().empty() && !runner.Stopped())
        runner.Fail(fmt::format("cannot read {}: {}", name, reader.Error()));
}

kovhost::ChoiceNames ChoicesOf(const kovhost::DriverModule &module) {
    const kovhost::StringTables &strings = module.Strings();
    // The order is positional: modes, filters, then VFOs, as ChoiceNames takes them.
    return {strings.Choices(kovhost::kModeNamesId), strings.Choices(kovhost::kFilterNamesId),
            strings.Choices(kovhost::kVfoNamesId)};
}

void AddInputOptions(CLI::App &app, Arguments &arguments) {
    // Positionals fill in the order they are added, so MODULE has to come before COMMAND: the
    // first loose word is the module, the rest are commands.
    app.add_option("MODULE", arguments.modulePath,
                   "Driver module: kov_ft99 or ft990, kov_ft73 or\n"
                   "ft736r (looked for in $KOV_MODULE_DIR, the\n"
                   "build tree and the install location), or a path")
        ->required()
        ->type_name("MODULE");
    app.add_option("COMMAND", arguments.words, "Commands, after those of -c (see below)")
        ->type_name("");
    // Each -c takes one argument only. A vector option would otherwise go on collecting words: in
    // "-c 'open 1' ft990 status" it would swallow ft990 and status, which belong to MODULE and
    // COMMAND.
    app.add_option("-c,--command", arguments.commands,
                   "Run COMMAND; repeatable, run in order;\n"
                   "';' separates several in one")
        ->allow_extra_args(false)
        ->type_name("COMMAND");
    app.add_option("-s,--script", arguments.scriptPath,
                   "Run the commands of FILE after the others;\n"
                   "'-' reads them from standard input")
        ->type_name("FILE");
    app.add_option("--smeter-calibration", arguments.calibrationPath,
                   "S-units from the calibration in FILE: one\n"
                   "'reading dB' pair a line (dB over S9)")
        ->type_name("FILE");
    // Written straight into the session options, which main hands to HostSession.
    app.add_option("-d,--device", arguments.session.device,
                   "Serial device of the radio: each 'open N'\n"
                   "opens it as COM<N> (it sets KOV_COM<N>)")
        ->type_name("PATH");
}

void AddSessionOptions(CLI::App &app, Arguments &arguments) {
    app.add_flag("--by-ordinal", arguments.byOrdinal,
                 "Bind the entry points by ordinal through the\n"
                 "module's kov_module export table, not by name");
    app.add_flag("-k,--keep-going", arguments.keepGoing,
                 "Go on after a failed command (the exit\n"
                 "status is 1 all the same)");
    app.add_flag("--keep-open", arguments.session.keepOpen,
                 "Leave an open port open at exit (no KOVClose)");
    // The flag turns a setting off, so it needs a callback; a plain flag bound to requireAnswer
    // would set it to true.
    app.add_flag_callback(
        "--allow-silent", [&arguments] { arguments.session.requireAnswer = false; },
        "Only warn when kov_ft99's status download\n"
        "brought back nothing (0 Hz): a silent radio;\n"
        "without it, 'status' fails");
    app.add_flag("--unchecked", arguments.session.unchecked,
                 "Pass set and memwrite values on without\n"
                 "checking them against the record's counts\n"
                 "and bounds");
    app.add_flag("-e,--echo", arguments.session.echo,
                 "Show each command before its output, for a\n"
                 "readable transcript of a script");
    app.add_flag("-q,--quiet", arguments.session.quiet,
                 "No confirmations of actions, only what\n"
                 "queries return");
}

// The exit status when the program ends here (--help, --version, a usage
// error); nullopt when it goes on.
std::optional<int> ReadCommandLine(int argc, char **argv, Arguments &arguments) {
    CLI::App app{"kovhost: loads a KOV driver module (kov_ft99.so, kov_ft73.so) and drives it\n"
                 "as the host program would: open a COM port, query and set the radio,\n"
                 "read and write memory channels, poll the S-meter.",
                 "kovhost"};
    app.set_version_flag("--version", fmt::format("kovhost {}", KOV_VERSION),
                         "Print the version and exit");
    // The options keep references to arguments, while app itself lives only until this function
    // returns; nothing may use app later.
    AddInputOptions(app, arguments);
    AddSessionOptions(app, arguments);
    app.footer(kovhost::UsageNotes());
    app.get_formatter()->column_width(26);
    return tools::ParseCommandLine(app, argc, argv);
}

// What the session needs before it starts, each of which is a usage error
// when it cannot be had: the script, opened now and read as it runs; the
// S-meter scale; the module.
struct Inputs {
    // Null when there is no script and also when the script is standard input.
    kovhost::InputFile script;
    // Stays default-constructed unless a calibration file is given.
    hostlib::SMeterScale scale;
    std::unique_ptr<kovhost::DriverModule> module;
};

// True means the run can go on, not that a file was opened: without -s, or with "-s -", the script
// stays null.
bool OpenScript(const Arguments &arguments, Inputs *inputs) {
    if (arguments.scriptPath.empty() || arguments.scriptPath == kStandardInput) return true;
    std::string error;
    inputs->script = kovhost::OpenInput(arguments.scriptPath, &error);
    if (!inputs->script)
        std::cerr << fmt::format("kovhost: cannot read the script {}: {}\n", arguments.scriptPath,
                                 error);
    return inputs->script != nullptr;
}

// Changes the scale only after the whole calibration loaded; on failure the default is left as it
// was.
bool LoadScale(const Arguments &arguments, Inputs *inputs) {
    if (arguments.calibrationPath.empty()) return true;
    std::string error;
    const std::optional<hostlib::SMeterScale> scale =
        hostlib::LoadCalibration(arguments.calibrationPath, &error);
    if (!scale) {
        std::cerr << fmt::format("kovhost: --smeter-calibration: {}\n", error);
        return false;
    }
    inputs->scale = *scale;
    return true;
}

bool LoadModule(const Arguments &arguments, Inputs *inputs) {
    std::string error;
    // An empty path means not found. Load is then skipped and the module stays null, so the one
    // test below reports a failed lookup and a failed load alike, with the text that either left
    // in error.
    const std::string path = hostlib::FindModule(arguments.modulePath, &error);
    if (!path.empty())
        inputs->module = kovhost::DriverModule::Load(
            path, arguments.byOrdinal ? kovhost::BindBy::Ordinal : kovhost::BindBy::Name, &error);
    if (!inputs->module) {
        std::cerr << "kovhost: " << error << "\n";
        return false;
    }
    // Warnings do not stop the run; they go to stderr, apart from the output of the commands.
    for (const std::string &warning : inputs->module->Warnings())
        std::cerr << "kovhost: warning: " << warning << "\n";
    return true;
}

void RunPromptSession(kovhost::CommandRunner &runner, const kovhost::DriverModule &module) {
    kovhost::PromptSettings prompt;
    // A module that gives no name gets the prompt "kovhost> ".
    prompt.prompt =
        fmt::format("{}> ", module.ModuleName().empty() ? "kovhost" : module.ModuleName());
    prompt.historyPath = kovhost::DefaultHistoryPath();
    prompt.choices = ChoicesOf(module);
    kovhost::RunPrompt(runner, prompt);
}

// The commands of -c, then those after MODULE.
std::vector<std::string> CommandLineCommands(const Arguments &arguments) {
    // The -c texts are copied as they are; only the loose words pass through
    // CommandsFromArguments. With -c "open 1" and the word status, the open runs first.
    std::vector<std::string> commands = arguments.commands;
    for (const std::string &text : kovhost::CommandsFromArguments(arguments.words))
        commands.push_back(text);
    return commands;
}

// The command line's commands, then the script.
void RunBatch(kovhost::CommandRunner &runner, const std::vector<std::string> &commandLine,
              const Arguments &arguments, const Inputs &inputs) {
    // A false result ends only this loop. The script calls below still run, but RunStream reads
    // nothing once the runner has stopped.
    for (const std::string &text : commandLine)
        if (!runner.RunLine("", text)) break;
    // At most one of these two reads happens, since "-" leaves inputs.script null.
    if (inputs.script) RunStream(runner, inputs.script.get(), arguments.scriptPath);
    if (arguments.scriptPath == kStandardInput) RunStream(runner, stdin, "stdin");
}

// Closes what the session left open and gives the exit status.
int EndSession(kovhost::HostSession &session, kovhost::CommandRunner &runner, bool interactive) {
    // At the prompt a failed command was shown as it happened; the end of
    // the session fails it all the same.
    const int failures = interactive ? 0 : runner.Failures();
    // A closing error is tested apart from the failure count, so it fails the run even at the
    // prompt, where failures is 0.
    const std::string closing = session.Finish();
    if (!closing.empty()) runner.Fail(closing);
    // Asked after Finish(), so that a write that failed while closing is reported too.
    if (const std::string output = session.TakeOutputError(); !output.empty()) runner.Fail(output);
    // One failed command in a script gives 1 even with -k; the same failure at the prompt gives 0,
    // provided that closing and output succeed.
    return failures == 0 && closing.empty() && !session.OutputFailed() ? 0 : kExitFailure;
}

} // namespace

int main(int argc, char **argv) {
    // A closed pipe is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    Arguments arguments;
    if (const auto exit = ReadCommandLine(argc, argv, arguments)) return *exit;
    // Declared before the session and the runner, so it is destroyed after them: the module stays
    // loaded as long as they refer to it.
    Inputs inputs;
    // The tests short-circuit, so only the first input that cannot be had is reported, and the
    // module is not loaded for a run whose script cannot be opened.
    if (!OpenScript(arguments, &inputs) || !LoadScale(arguments, &inputs) ||
        !LoadModule(arguments, &inputs))
        return tools::kExitUsage;

    // Needed before the first read: LineReader::Next asks InterruptRequested() when a signal
    // breaks off its wait.
    kovhost::InstallInterruptHandler();
    kovhost::HostSession session(*inputs.module, std::cout, std::cerr, arguments.session);
    session.SetSMeterScale(inputs.scale);

    const std::vector<std::string> commandLine = CommandLineCommands(arguments);
    // A script name of "-" counts as batch too, so "-s -" on a terminal reads plain lines without
    // a prompt.
    const bool batch = !commandLine.empty() || !arguments.scriptPath.empty();
    // With nothing to run from the command line, the kind of standard input decides: a terminal
    // gets the prompt, a pipe or a file is run like a script.
    const bool interactive = !batch && isatty(STDIN_FILENO);
    // The prompt is given the same setting as -k: one mistyped command must not end the session.
    kovhost::CommandRunner runner(session, std::cerr, interactive || arguments.keepGoing,
                                  !interactive);
    if (batch) {
        RunBatch(runner, commandLine, arguments, inputs);
    } else if (interactive) {
        RunPromptSession(runner, *inputs.module);
    } else {
        RunStream(runner, stdin, "stdin");
    }
    return EndSession(session, runner, interactive);
}
