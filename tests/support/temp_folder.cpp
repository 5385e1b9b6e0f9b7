/*
 * Makes a uniquely named folder, writes and reads files in it by name, and removes it all on
 * destruction; an empty path_ means that no folder was made, so the destructor has nothing to
 * remove.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string TempRoot() {
    const char *root = std::getenv("TMPDIR");
    return root != nullptr && *root != '\0' ? root : "/tmp";
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempFolder::TempFolder(const std::string &prefix) {
    std::string pattern = TempRoot() + "/" + prefix + ".XXXXXX";
    // mkdtemp fills in the six X in place, so pattern is the real name only after success.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::PathOf(const std::string &name) const { return path_ + "/" + name; }

std::string TempFolder::Write(const std::string &name, const std::string &text) const {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Pushes the buffered text out now, so that a failed write shows in the state tested next.
    out.flush();
    return out ? path : std::string();
}

std::string TempFolder::Read(const std::string &name) const { return ReadFile(PathOf(name)); }

} // namespace testsupport
