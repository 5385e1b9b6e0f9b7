// What each module must present to a host, written out here by hand so the
// tests do not share a single table with the code they check.
#ifndef KOV_TESTS_LINK_MODULE_EXPECTATIONS_H
#define KOV_TESTS_LINK_MODULE_EXPECTATIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

struct ExpectedExport {
    uint16_t ordinal;
    const char *name;
    void (*entry)(void);
};

struct ExpectedString {
    uint16_t id;
    const char *text;
};

struct ModuleExpectations {
    const char *moduleName;
    const char *driverName;
    size_t recordSize;
    std::vector<ExpectedExport> exports;
    std::vector<ExpectedString> strings;
    std::vector<uint16_t> bundleNumbers;
    // Tones KOVClose sounds before anything else.
    std::vector<fake::Tone> closeTones;
    // Opcodes of the frames a full session sends that the radio answers, in
    // order: open, first status, every data item, a memory write, two
    // S-meter polls, close.
    std::vector<uint8_t> answeredRequests;
};

// The expectations of the module this test binary is linked from.
const ModuleExpectations &Expected();

#endif
