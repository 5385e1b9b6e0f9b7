// Temporary folders for tests and benchmarks: each one of its own under
// $TMPDIR (/tmp when that is not set), removed with all it holds.
#ifndef KOV_TESTS_SUPPORT_TEMP_FOLDER_H
#define KOV_TESTS_SUPPORT_TEMP_FOLDER_H

#include <string>

namespace testsupport {

// $TMPDIR, or /tmp when it is unset or empty.
std::string TempRoot();

// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const std::string &path);

class TempFolder {
public:
    // Makes "<prefix>.XXXXXX" under TempRoot(); Made() tells whether it could.
    explicit TempFolder(const std::string &prefix = "kov-test");
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string &Path() const { return path_; }
    // The path of name inside the folder.
    std::string PathOf(const std::string &name) const;
    // Writes text to the file name in the folder; returns its path, or ""
    // when it could not be written.
    std::string Write(const std::string &name, const std::string &text) const;
    std::string Read(const std::string &name) const;

private:
    std::string path_;
};

} // namespace testsupport

#endif
