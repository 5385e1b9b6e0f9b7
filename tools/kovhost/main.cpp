// kovhost: loads a KOV driver module and drives it from the command line, a
// script, standard input or an interactive prompt.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <readline/history.h>
#include <readline/readline.h>

#include "tools/hostlib/driver_module.h"
#include "tools/kovhost/command_parser.h"
#include "tools/kovhost/command_runner.h"
#include "tools/kovhost/help_text.h"
#include "tools/kovhost/host_session.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Arguments {
    std::string modulePath;
    std::vector<std::string> words;
    std::vector<std::string> commands;
    std::string scriptPath;
    bool byOrdinal = false;
    bool keepGoing = false;
    kovhost::SessionOptions session;
};

void OnInterrupt(int) { kovhost::RequestInterrupt(); }

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// Completion of command words at the prompt.
char *CompletionGenerator(const char *text, int state) {
    static std::vector<std::string> words;
    static size_t next = 0;
    if (state == 0) {
        words = kovhost::CompletionWords();
        next = 0;
    }
    const size_t length = std::strlen(text);
    while (next < words.size()) {
        const std::string &word = words[next++];
        if (word.compare(0, length, text) == 0) return strdup(word.c_str());
    }
    return nullptr;
}

char **Complete(const char *text, int, int) {
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, CompletionGenerator);
}

void RunInteractive(kovhost::CommandRunner &runner, const std::string &prompt) {
    rl_attempted_completion_function = Complete;
    for (;;) {
        kovhost::ClearInterrupt();
        char *input = readline(prompt.c_str());
        if (input == nullptr) {
            std::cout << "\n";
            break;
        }
        const std::string line = input;
        std::free(input);
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        if (!runner.RunLine("", line)) break;
    }
}

void RunStream(kovhost::CommandRunner &runner, std::istream &input, const std::string &name) {
    std::string line;
    for (int number = 1; std::getline(input, line); ++number)
        if (!runner.RunLine(name + ":" + std::to_string(number), line)) break;
}

} // namespace

int main(int argc, char **argv) {
    Arguments arguments;
    CLI::App app{"kovhost: loads a KOV driver module (kov_ft99.so, kov_ft73.so) and drives it\n"
                 "as the host program would: open a COM port, query and set the radio,\n"
                 "read and write memory channels, poll the S-meter.",
                 "kovhost"};
    app.add_option("MODULE", arguments.modulePath, "Path of the driver module to load")
        ->required()
        ->type_name("PATH");
    app.add_option("COMMAND", arguments.words, "Commands, after those of -c (see below)")
        ->type_name("");
    app.add_option("-c,--command", arguments.commands,
                   "Run COMMAND; repeatable, run in order;\n"
                   "';' separates several in one")
        ->allow_extra_args(false)
        ->type_name("COMMAND");
    app.add_option("-s,--script", arguments.scriptPath, "Run the commands of FILE after the others")
        ->type_name("FILE");
    app.add_flag("--by-ordinal", arguments.byOrdinal,
                 "Bind the entry points by ordinal through the\n"
                 "module's kov_module export table, not by name");
    app.add_flag("-k,--keep-going", arguments.keepGoing,
                 "Go on after a failed command (the exit\n"
                 "status is 1 all the same)");
    app.add_flag("--keep-open", arguments.session.keepOpen,
                 "Leave an open port open at exit (no KOVClose)");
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
    app.footer(kovhost::UsageNotes());
    app.get_formatter()->column_width(26);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitUsage;
    }

    std::vector<std::string> scriptLines;
    if (!arguments.scriptPath.empty()) {
        std::ifstream script(arguments.scriptPath);
        if (!script) {
            std::cerr << "kovhost: cannot read script " << arguments.scriptPath << ": "
                      << std::strerror(errno) << "\n";
            return kExitUsage;
        }
        for (std::string line; std::getline(script, line);)
            scriptLines.push_back(line);
    }

    std::string loadError;
    const auto module = kovhost::DriverModule::Load(
        arguments.modulePath,
        arguments.byOrdinal ? kovhost::BindBy::Ordinal : kovhost::BindBy::Name, &loadError);
    if (!module) {
        std::cerr << "kovhost: " << loadError << "\n";
        return kExitUsage;
    }
    for (const std::string &warning : module->Warnings())
        std::cerr << "kovhost: warning: " << warning << "\n";

    InstallInterruptHandler();
    kovhost::HostSession session(*module, std::cout, std::cerr, arguments.session);

    std::vector<std::string> commandLine = arguments.commands;
    for (const std::string &text : kovhost::CommandsFromArguments(arguments.words))
        commandLine.push_back(text);
    const bool batch = !commandLine.empty() || !arguments.scriptPath.empty();

    int failures = 0;
    if (batch) {
        kovhost::CommandRunner runner(session, std::cerr, arguments.keepGoing);
        for (const std::string &text : commandLine)
            if (!runner.RunLine("", text)) break;
        for (size_t i = 0; i < scriptLines.size() && !runner.Stopped(); ++i)
            runner.RunLine(arguments.scriptPath + ":" + std::to_string(i + 1), scriptLines[i]);
        failures = runner.Failures();
    } else if (isatty(STDIN_FILENO)) {
        kovhost::CommandRunner runner(session, std::cerr, true, false);
        RunInteractive(runner,
                       module->ModuleName().empty() ? "kovhost> " : module->ModuleName() + "> ");
    } else {
        kovhost::CommandRunner runner(session, std::cerr, arguments.keepGoing);
        RunStream(runner, std::cin, "stdin");
        failures = runner.Failures();
    }

    const std::string closing = session.Finish();
    if (!closing.empty()) {
        std::cerr << "kovhost: " << closing << "\n";
        ++failures;
    }
    return failures == 0 ? 0 : kExitFailure;
}
