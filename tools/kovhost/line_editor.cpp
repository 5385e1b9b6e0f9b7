#include "tools/kovhost/line_editor.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// libedit's readline-compatible interface; needs stdio first.
#include <editline/readline.h>
#include <fmt/format.h>

#include "tools/kovhost/interrupt.h"

namespace kovhost {

namespace {

constexpr int kHistoryLines = 1000;

const ChoiceNames *g_choices = nullptr;
Completion g_completion;
size_t g_next = 0;
size_t g_hidden = 0; // leading characters of the partial word that libedit does not replace

char *NextCandidate(const char *, int state) {
    if (state == 0) g_next = 0;
    while (g_next < g_completion.candidates.size()) {
        const std::string &word = g_completion.candidates[g_next++];
        if (word.size() >= g_hidden) return strdup(word.c_str() + g_hidden);
    }
    return nullptr;
}

// libedit breaks words at blanks and ';' only, so a quoted name with a space
// reaches here in pieces: the candidates are cut to the piece it replaces.
char **Complete(const char *text, int, int end) {
    rl_attempted_completion_over = 1;
    g_completion =
        CompleteWord(std::string_view(rl_line_buffer, static_cast<size_t>(end)), *g_choices);
    const size_t piece = std::strlen(text);
    g_hidden = g_completion.partial.size() >= piece ? g_completion.partial.size() - piece : 0;
    return rl_completion_matches(text, NextCandidate);
}

// Reads one key for libedit. Ctrl-C (SIGINT, delivered without SA_RESTART)
// ends the read as an end of input, which RunPrompt tells from a real one.
int ReadKey(FILE *in) {
    for (;;) {
        if (InterruptRequested()) return EOF;
        unsigned char key = 0;
        const ssize_t count = read(fileno(in), &key, 1);
        if (count == 1) return key;
        if (count == 0 || errno != EINTR) return EOF;
    }
}

bool MakeParentDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string directory = path.substr(0, slash);
        if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string DefaultHistoryPath() {
    if (const char *path = std::getenv("KOVHOST_HISTORY")) return path;
    if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return fmt::format("{}/kovhost/history", state);
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fmt::format("{}/.local/state/kovhost/history", home);
    return {};
}

void RunPrompt(CommandRunner &runner, const PromptSettings &settings) {
    g_choices = &settings.choices;
    rl_readline_name = "kovhost";
    rl_catch_signals = 0;
    rl_getc_function = ReadKey;
    rl_attempted_completion_function = Complete;
    rl_basic_word_break_characters = " \t;";
    rl_completer_word_break_characters = const_cast<char *>(" \t;");
    stifle_history(kHistoryLines);

    // libedit hands back its own idea of line mode; the user gets theirs.
    termios userTerminal{};
    const bool terminalSaved = tcgetattr(STDIN_FILENO, &userTerminal) == 0;

    const std::string &history = settings.historyPath;
    bool keepHistory = !history.empty();
    if (keepHistory) {
        read_history(history.c_str());
        if (!MakeParentDirectories(history)) {
            std::cerr << fmt::format("kovhost: warning: no history: cannot create the folder of "
                                     "{}: {}\n",
                                     history, std::strerror(errno));
            keepHistory = false;
        }
    }

    for (;;) {
        ClearInterrupt();
        // The terminal takes keys one by one before the prompt shows: libedit
        // would show it first, and a Ctrl-D typed in between would meet the
        // line-mode terminal, which turns it into nothing.
        rl_prep_terminal(0);
        char *input = readline(settings.prompt.c_str());
        if (input == nullptr && InterruptRequested()) {
            // Ctrl-C while typing: the line is dropped.
            std::cout << std::endl;
            continue;
        }
        if (input == nullptr) {
            std::cout << std::endl;
            break;
        }
        const std::string line = input;
        std::free(input);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
            if (keepHistory && write_history(history.c_str()) != 0) {
                std::cerr << fmt::format("kovhost: warning: cannot write the history file {}\n",
                                         history);
                keepHistory = false;
            }
        }
        const bool goOn = runner.RunLine("", line);
        if (InterruptRequested()) std::cout << std::endl; // after the echoed ^C
        if (!goOn) break;
    }
    if (terminalSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &userTerminal);
}

} // namespace kovhost
