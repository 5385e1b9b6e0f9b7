// The built modules as a host meets them: loaded with dlopen, bound by name
// or by ordinal, and carrying nothing beyond their entry points.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/kov_driver.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace {

// Loads each built module from its file and checks it from outside: the export table against
// dlsym, the symbols and libraries through nm and ldd run as child processes, and unloading and
// reloading through calls to the bound entries. The parameterised fixture owns one dlopen handle
// per test, and a test that unloads the module itself sets that handle to null so that TearDown
// does not close it again. The names below stand in ordinal order from 1, and a module with fewer
// entry points exports a prefix of the list.
const char *const kEntryPoints[] = {
    "KOVGetDriverName", "KOVOpen",          "KOVClose",         "KOVQueryStatus",
    "KOVQueryData",     "KOVSetData",       "KOVQueryTimer",    "KOVSetTimer",
    "KOVQueryMemory",   "KOVSetMemory",     "KOVQuerySMeter",   "KOVGetLastError",
    "KOVSetStatus",     "KOVConfiguration", "KOVGetUserConfig", "KOVSaveUserConfig"};

// entryPoints is both the count and the highest ordinal: 13 takes the names up to KOVSetStatus and
// leaves out the three configuration hooks.
struct ModuleFile {
    const char *name;
    const char *path;
    size_t entryPoints; // ordinals 1..entryPoints
    size_t recordSize;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const ModuleFile &file, std::ostream *out) { *out << file.name; }

const ModuleFile kModules[] = {{"kov_ft99", KOV_FT99_MODULE_PATH, 16, KOV_FT990_RECORD_SIZE},
                               {"kov_ft73", KOV_FT73_MODULE_PATH, 13, KOV_FT736_RECORD_SIZE}};

// What a program prints on standard output.
std::string OutputOf(const std::string &program, const std::vector<std::string> &args) {
    // The exit status is not looked at, so callers first check that the output holds something it
    // must contain before they check what it must not.
    return testsupport::RunChild(program, args).out;
}

class LoadedModule : public ::testing::TestWithParam<ModuleFile> {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
        // keeps the entry names, which both modules share, out of the global scope.
        module = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module != nullptr) dlclose(module);
        // The environment outlives a test, so a COM7 setting would otherwise reach the next one.
        unsetenv("KOV_COM7");
    }

    // dlsym gives an untyped address, so Function has to match the entry's real signature; nothing
    // checks it.
    template <typename Function> Function Bind(const char *name) {
        return reinterpret_cast<Function>(dlsym(module, name));
    }

    std::set<std::string> ExpectedSymbols() const {
        std::set<std::string> names(kEntryPoints, kEntryPoints + GetParam().entryPoints);
        names.insert("kov_module");
        return names;
    }

    void *module = nullptr;
};

TEST_P(LoadedModule, EveryOrdinalBindsToTheSameEntryAsItsName) {
    const auto *table = static_cast<const KOVModule *>(dlsym(module, "kov_module"));
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->name, GetParam().name);
    // One slot more than the count lets an ordinal index the vector directly; slot 0 stays unused.
    std::vector<std::string> byOrdinal(GetParam().entryPoints + 1);
    size_t listed = 0;
    // An entry with ordinal 0 ends the table.
    for (const KOVExport *e = table->exports; e->ordinal != 0; ++e, ++listed) {
        // These two must stop the test, because the ordinal is used as an index just below.
        ASSERT_GE(e->ordinal, 1);
        ASSERT_LE(e->ordinal, GetParam().entryPoints);
        EXPECT_TRUE(byOrdinal[e->ordinal].empty()) << "ordinal " << e->ordinal << " twice";
        byOrdinal[e->ordinal] = e->name;
        void *named = dlsym(module, e->name);
        EXPECT_NE(named, nullptr) << e->name << " not exported";
        EXPECT_EQ(named, reinterpret_cast<void *>(e->entry)) << e->name;
    }
    EXPECT_EQ(listed, GetParam().entryPoints);
    for (size_t ordinal = 1; ordinal <= GetParam().entryPoints; ++ordinal)
        EXPECT_EQ(byOrdinal[ordinal], kEntryPoints[ordinal - 1]) << "ordinal " << ordinal;
}

TEST_P(LoadedModule, DynamicSymbolTableHoldsExactlyTheEntryPointsAndTheModuleTable) {
#if KOV_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime adds its own symbols";
#endif
    const std::string listing = OutputOf("nm", {"-D", "--defined-only", GetParam().path});
    ASSERT_FALSE(listing.empty());
    std::set<std::string> exported;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        // The symbol is whatever follows the last space, so a line ending in " T KOVOpen" yields
        // "KOVOpen".
        const size_t lastSpace = line.rfind(' ');
        if (lastSpace != std::string::npos) exported.insert(line.substr(lastSpace + 1));
        start = end + 1;
    }
    EXPECT_EQ(exported, ExpectedSymbols());
}

TEST_P(LoadedModule, NeedsNoCppRuntime) {
#if KOV_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime brings in the C++ runtime";
#endif
    const std::string libraries = OutputOf("ldd", {GetParam().path});
    // Proves that ldd gave a real listing; empty output would pass both checks below.
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libstdc++"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libgcc_s"), std::string::npos) << libraries;
}

TEST_P(LoadedModule, ImportsNoAllocatorAndNoCppSupport) {
#if KOV_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtime replaces the allocator";
#endif
    const std::string imports = OutputOf("nm", {"-D", "--undefined-only", GetParam().path});
    ASSERT_NE(imports.find("open"), std::string::npos) << imports;
    // The leading space ties each match to the start of a symbol, and the open end lets " _Znw"
    // cover operator new whatever its parameter types.
    for (const char *symbol : {" malloc", " calloc", " realloc", " free", " _Znw", " _Zdl",
                               " __cxa_throw", " __cxa_guard", " __gxx_personality", " _Unwind"})
        EXPECT_EQ(imports.find(symbol), std::string::npos) << symbol << " in\n" << imports;
}

TEST_P(LoadedModule, UnloadingLeavesThePortOpenAndSendsNothing) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.BindTo(7);
    const auto open = Bind<KOVOpenFn>("KOVOpen");
    ASSERT_NE(open, nullptr);
    std::vector<uint8_t> record(GetParam().recordSize);
    uint32_t handle = 0;
    ASSERT_EQ(open(&handle, 7, record.data()), 1u);
    pty.ReceiveUntilQuiet(); // the opening frames

    ASSERT_EQ(dlclose(module), 0);
    module = nullptr;
    EXPECT_TRUE(pty.ReceiveUntilQuiet().empty()) << "unloading wrote to the radio";
    // The handle is the descriptor number itself, and F_GETFD fails with -1 on a closed one.
    EXPECT_NE(fcntl(static_cast<int>(handle), F_GETFD), -1) << "unloading closed the port";
    // The port outlived its module, so the test has to close it.
    close(static_cast<int>(handle));
}

TEST_P(LoadedModule, EachLoadStartsWithLastErrorZero) {
    setenv("KOV_COM7", "/nonexistent/kov/tty", 1);
    std::vector<uint8_t> record(GetParam().recordSize);
    uint32_t handle = 0;
    // A failed open leaves a non-zero LastError behind; without it, the zero after reloading would
    // prove nothing.
    ASSERT_EQ(Bind<KOVOpenFn>("KOVOpen")(&handle, 7, record.data()), 0u);
    ASSERT_NE(Bind<KOVGetLastErrorFn>("KOVGetLastError")(), 0u);

    ASSERT_EQ(dlclose(module), 0);
    module = nullptr;
    // RTLD_NOLOAD returns a handle only if the module is still mapped, and that handle holds a
    // reference of its own to give back. A module that stayed mapped keeps its old data, so the
    // check would be meaningless.
    if (void *still = dlopen(GetParam().path, RTLD_NOW | RTLD_NOLOAD); still != nullptr) {
        dlclose(still);
        GTEST_SKIP() << "the loader kept the module mapped";
    }
    module = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(Bind<KOVGetLastErrorFn>("KOVGetLastError")(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothModules, LoadedModule, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<ModuleFile> &file) {
                             return std::string(file.param.name);
                         });

TEST(Ft73Module, ConfigurationHooksAreNotExported) {
    void *module = dlopen(KOV_FT73_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char *name : {"KOVConfiguration", "KOVGetUserConfig", "KOVSaveUserConfig"})
        EXPECT_EQ(dlsym(module, name), nullptr) << name;
    dlclose(module);
}

} // namespace
