/*
 * Turns a module name into the path of a loadable file. The name is first mapped to a file name,
 * then tried in an ordered list of directories built from the environment, the program's own
 * location and a fixed install path. Order is priority: the first regular, readable file ends the
 * search. Nothing is loaded or cached here, so each lookup sees the current environment and file
 * system.
 */
#include "tools/hostlib/module_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef KOV_MODULE_RELDIR
// Must be a string literal, because ModuleSearchDirs joins it to "/../" at compile time.
#define KOV_MODULE_RELDIR "lib/kov"
#endif
#ifndef KOV_MODULE_DIR_ABS
#define KOV_MODULE_DIR_ABS "/usr/local/lib/kov"
#endif

namespace hostlib {

namespace {

namespace fs = std::filesystem;

struct Alias {
    const char *name;
    const char *file;
};

constexpr Alias kAliases[] = {
    {"ft990", "kov_ft99.so"},
    {"ft736r", "kov_ft73.so"},
};

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Follows Linux's /proc link to the running program, so the result does not depend on the working
// directory. When the link cannot be read the result is empty, and ModuleSearchDirs leaves out
// both places beside the program.
std::string ProgramDir() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().string();
}

bool IsReadableFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0;
}

std::string Join(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

std::string ModuleFileName(const std::string &name) {
    for (const Alias &alias : kAliases)
        if (name == alias.name) return alias.file;
    return EndsWith(name, ".so") ? name : name + ".so";
}

std::vector<std::string> ModuleSearchDirs() {
    std::vector<std::string> candidates;
    if (const char *dir = std::getenv("KOV_MODULE_DIR"); dir != nullptr && *dir != '\0')
        candidates.emplace_back(dir);
    if (const std::string program = ProgramDir(); !program.empty()) {
        candidates.push_back(program + "/../lib");
        candidates.push_back(program + "/../" KOV_MODULE_RELDIR);
    }
    candidates.emplace_back(KOV_MODULE_DIR_ABS);
    std::vector<std::string> dirs;
    for (const std::string &candidate : candidates) {
        // Purely textual: "/opt/kov/bin/../lib" becomes "/opt/kov/lib" without touching the disk,
        // so the directory need not exist and symbolic links are not resolved.
        std::string normal = fs::path(candidate).lexically_normal().string();
        // Makes "/opt/lib/" equal to "/opt/lib" for the duplicate test; the size check keeps the
        // root "/" from becoming empty.
        if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        bool seen = false;
        for (const std::string &dir : dirs)
            seen = seen || dir == normal;
        if (!seen) dirs.push_back(normal);
    }
    return dirs;
}

std::string FindModuleIn(const std::string &nameOrPath, const std::vector<std::string> &dirs,
                         std::string *error) {
    // A path is not checked here, so a missing file shows up only when the module is loaded.
    // *error is written only on failure.
    if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
    if (nameOrPath.empty()) {
        *error = "no module named: give a name (kov_ft99, kov_ft73, ft990, ft736r) or a path";
        return {};
    }
    const std::string file = ModuleFileName(nameOrPath);
    for (const std::string &dir : dirs) {
        const fs::path candidate = fs::path(dir) / file;
        if (IsReadableFile(candidate)) return candidate.string();
    }
    *error = "cannot find module " + nameOrPath + ": no readable " + file + " in " +
             (dirs.empty() ? std::string("any place") : Join(dirs)) +
             " (set KOV_MODULE_DIR, or give the module's path)";
    return {};
}

std::string FindModule(const std::string &nameOrPath, std::string *error) {
    return FindModuleIn(nameOrPath, ModuleSearchDirs(), error);
}

} // namespace hostlib
