// What every tool's command line shares: --help and --version, and one way
// of phrasing a usage error:
//   TOOL: what is wrong
//   Run 'TOOL --help' for the options.
#ifndef KOV_TOOLS_COMMAND_LINE_H
#define KOV_TOOLS_COMMAND_LINE_H

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace tools {

constexpr int kExitUsage = 2;

// Writes a usage error in the shared form; returns the exit status for it.
inline int UsageError(const std::string &tool, const std::string &message) {
    std::cerr << tool << ": " << message << "\nRun '" << tool << " --help' for the options.\n";
    return kExitUsage;
}

// Parses the command line. Returns the exit status when the program ends
// here: 0 after --help or --version (1 when that text could not be
// written), 2 after a usage error; nullopt when it goes on.
inline std::optional<int> ParseCommandLine(CLI::App &app, int argc, char **argv) {
    std::string text;
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp &) {
        text = app.help();
    } catch (const CLI::CallForAllHelp &) {
        text = app.help("", CLI::AppFormatMode::All);
    } catch (const CLI::CallForVersion &version) {
        text = std::string(version.what()) + "\n";
    } catch (const CLI::ParseError &error) {
        return UsageError(app.get_name(), error.what());
    }
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << app.get_name() << ": cannot write the output: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    return 0;
}

} // namespace tools

#endif
