/*
 * Moves the radio's state between disk and a Radio, as one text held whole in memory. LoadSeedFile
 * passes that text to the radio and puts the path before any error that comes back. WriteFirst and
 * WriteIfChanged share written_, the text that later states are compared with, and both replace
 * the file through WriteFileAtomically.
 */
#include "tools/radiosim/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace radiosim {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

} // namespace

std::string LoadSeedFile(const std::string &path, Radio &radio) {
    std::ifstream in(path);
    struct stat info {};
    // Opening a directory for reading can succeed and then yield no text, so without this test it
    // could pass for an empty seed file.
    if (in && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "the seed file " + path + " is a directory";
    if (!in) return "cannot read the seed file " + path + ": " + ErrnoText();
    std::ostringstream text;
    text << in.rdbuf();
    if (const auto error = radio.LoadState(text.str()))
        return "seed file " + path + ", " + error->Text();
    return {};
}

bool WriteFileAtomically(const std::string &path, const std::string &text) {
    // Staying in the target's directory keeps the rename within one file system; the process id
    // keeps two simulators from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        // Buffered text may fail only when it is flushed, so the check must come after this.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string StateFile::WriteFirst(const Radio &radio) {
    written_ = radio.StateText();
    if (!WriteFileAtomically(path_, written_))
        return "cannot write the state file " + path_ + ": " + ErrnoText();
    return {};
}

// Replacing a file costs milliseconds on some file systems, so the state is
// written only when it changed.
void StateFile::WriteIfChanged(const Radio &radio) {
    std::string text = radio.StateText();
    if (text == written_) return;
    if (WriteFileAtomically(path_, text)) {
        // After a failure written_ keeps the old text, so the next call tries again even if the
        // state stays the same.
        written_ = std::move(text);
    } else if (!warned_) {
        std::cerr << "radiosim: cannot write the state file " << path_ << ": " << ErrnoText()
                  << '\n';
        warned_ = true;
    }
}

} // namespace radiosim
