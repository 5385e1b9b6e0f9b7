// The radio's state on disk: the seed file read at start (--seed) and the
// state file kept current while the simulator runs (--state-out).
#ifndef RADIOSIM_STATE_FILE_H
#define RADIOSIM_STATE_FILE_H

#include "tools/radiosim/radio.h"

#include <string>

namespace radiosim {

// Loads the seed file at path into radio. Returns what is wrong with the
// file ("seed file F, line 2: ..."), or "".
std::string LoadSeedFile(const std::string &path, Radio &radio);

// Writes text to path through a temporary file and a rename, so that a
// reader sees either the old or the new content, never half of one.
bool WriteFileAtomically(const std::string &path, const std::string &text);

// The state file: the whole state of the radio, rewritten when it changes.
class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    // Writes the state the simulator starts from. Returns the reason it
    // could not, or "".
    std::string WriteFirst(const Radio &radio);
    // Writes the state again if it changed; a failure is reported on
    // standard error once, and the next change tries again.
    void WriteIfChanged(const Radio &radio);

private:
    std::string path_;
    std::string written_;
    bool warned_ = false;
};

} // namespace radiosim

#endif
