/*
 * Checks how a module's name becomes the path of a file. FindModule searches the directories from
 * ModuleSearchDirs in order: the environment variable's directory if it is set and not empty, then
 * the build tree, with the install location last. FindModuleIn does the same over a list the test
 * supplies. Failure is an empty path with a text in error. The variable is shared by the whole
 * process, so the tests change it through a guard object that restores it.
 */
#include "tools/hostlib/module_lookup.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace hostlib {
namespace {

namespace fs = std::filesystem;

// Makes two spellings of one place compare equal. The weak form also accepts a path that does not
// exist, such as the empty result of a failed search.
std::string Canonical(const std::string &path) { return fs::weakly_canonical(path).string(); }

// Sets or clears KOV_MODULE_DIR for one test and puts back what was there.
class ModuleDirVariable {
public:
    explicit ModuleDirVariable(const std::optional<std::string> &value) {
        // The value is copied into a string, because the pointer from getenv may be invalid after
        // setenv or unsetenv.
        if (const char *old = getenv("KOV_MODULE_DIR")) old_ = old;
        if (value)
            setenv("KOV_MODULE_DIR", value->c_str(), 1);
        else
            unsetenv("KOV_MODULE_DIR");
    }
    ~ModuleDirVariable() {
        if (old_)
            setenv("KOV_MODULE_DIR", old_->c_str(), 1);
        else
            unsetenv("KOV_MODULE_DIR");
    }

private:
    // Empty when the variable was not set, which is kept apart from a variable set to an empty
    // text.
    std::optional<std::string> old_;
};

// A folder of would-be modules.
class ModuleFolder : public testsupport::TempFolder {
public:
    ModuleFolder() : TempFolder("module_lookup_test") {}
    // The content does not matter, because the lookup looks for a readable file and does not load
    // it.
    std::string File(const std::string &name) const { return Write(name, "not really a module\n"); }
};

TEST(ModuleLookup, EveryNameOfBothModulesFindsTheBuiltModule) {
    // A value from the caller's environment would be searched first and could hide the built
    // modules.
    const ModuleDirVariable unset(std::nullopt);
    struct Case {
        const char *name;
        const char *built;
    };
    const Case cases[] = {
        {"kov_ft99", KOV_FT99_MODULE_PATH},    {"kov_ft99.so", KOV_FT99_MODULE_PATH},
        {"ft990", KOV_FT99_MODULE_PATH},       {"kov_ft73", KOV_FT73_MODULE_PATH},
        {"kov_ft73.so", KOV_FT73_MODULE_PATH}, {"ft736r", KOV_FT73_MODULE_PATH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string found = FindModule(c.name, &error);
        EXPECT_EQ(Canonical(found), Canonical(c.built)) << error;
        EXPECT_TRUE(error.empty());
    }
}

TEST(ModuleLookup, TheModuleDirectoryVariableComesFirst) {
    ModuleFolder dir;
    const std::string own = dir.File("kov_ft99.so");
    const ModuleDirVariable set(dir.Path());
    std::string error;
    // Compared without Canonical: the path is the directory as given with the file name added.
    EXPECT_EQ(FindModule("ft990", &error), own);
    // A name the directory lacks falls through to the build tree.
    EXPECT_EQ(Canonical(FindModule("kov_ft73", &error)), Canonical(KOV_FT73_MODULE_PATH));
    EXPECT_EQ(ModuleSearchDirs().front(), dir.Path());
}

TEST(ModuleLookup, AnEmptyModuleDirectoryVariableIsIgnored) {
    std::vector<std::string> withoutVariable;
    {
        const ModuleDirVariable unset(std::nullopt);
        withoutVariable = ModuleSearchDirs();
    }
    // Set but empty, unlike std::nullopt, which removes the variable. Taken literally, an empty
    // directory would be one more place to search.
    const ModuleDirVariable empty(std::string{});
    EXPECT_EQ(ModuleSearchDirs(), withoutVariable);
}

TEST(ModuleLookup, AMissingNameListsEveryPlaceTried) {
    ModuleFolder dir;
    const ModuleDirVariable set(dir.Path());
    std::string error;
    EXPECT_EQ(FindModule("ft1000", &error), "");
    EXPECT_NE(error.find("cannot find module ft1000: no readable ft1000.so in "), std::string::npos)
        << error;
    const auto dirs = ModuleSearchDirs();
    // Fewer places would let the loop below pass while it proves little.
    ASSERT_GE(dirs.size(), 3u); // the variable, the build tree, the install location
    for (const std::string &place : dirs)
        EXPECT_NE(error.find(place), std::string::npos) << place << " missing from: " << error;
    EXPECT_EQ(dirs.back(), KOV_MODULE_DIR_ABS_EXPECTED);
}

TEST(ModuleLookup, APathIsTakenAsItIsAndTheFirstPlaceWins) {
    std::string error;
    // A name with a slash skips the search and is returned even though no such file need exist, so
    // opening it is where a wrong path shows up.
    EXPECT_EQ(FindModuleIn("./kov_ft99.so", {"/nowhere"}, &error), "./kov_ft99.so");
    EXPECT_EQ(FindModuleIn("/no/such/module.so", {}, &error), "/no/such/module.so");

    ModuleFolder first, second;
    // Both folders hold the file, so the order of the list decides. The missing /nowhere in front
    // is passed over without an error.
    second.File("kov_ft73.so");
    const std::string wanted = first.File("kov_ft73.so");
    EXPECT_EQ(FindModuleIn("ft736r", {"/nowhere", first.Path(), second.Path()}, &error), wanted);
    // A directory of the module's name is no module.
    fs::create_directory(first.Path() + "/kov_ft99.so");
    EXPECT_EQ(FindModuleIn("kov_ft99", {first.Path()}, &error), "");
    // An empty name fails with its own message instead of matching the folder itself.
    EXPECT_EQ(FindModuleIn("", {first.Path()}, &error), "");
    EXPECT_NE(error.find("no module named"), std::string::npos) << error;
}

} // namespace
} // namespace hostlib
