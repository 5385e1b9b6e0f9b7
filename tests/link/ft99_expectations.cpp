/*
 * Holds the hand-written facts about kov_ft99 that the shared link tests compare the module with.
 * It defines the same Expected() as its kov_ft73 counterpart, so a test binary can link only one
 * of the two. Tests that serve both modules take record size, strings, tones and exports from here
 * instead of testing which module they run against.
 */
#include "interface/kov_driver.h"
#include "tests/link/module_expectations.h"

namespace {

// Casting to a common pointer type allows functions with different parameters in one list, where
// the export test compares them by address. Calling through this type without casting back would
// be undefined.
template <typename Function> void (*Entry(Function *function))(void) {
    return reinterpret_cast<void (*)(void)>(function);
}

} // namespace

// The reference stays valid for the rest of the program, because it names a static object that is
// built on the first call.
const ModuleExpectations &Expected() {
    // The initialiser is positional and must keep the field order of ModuleExpectations. Each
    // bundle number is id / 16 + 1: 60200 to 60203 fall in 3763 at slots 8 to 11, 60500 to 60511
    // in 3782 at slots 4 to 15, and 60900 and 60901 in 3807 at slots 4 and 5. The numbers must be
    // listed in ascending order, since the test sorts the module's own list before comparing.
    // Adding a string outside these ranges means adding its bundle number too.
    static const ModuleExpectations expected{"kov_ft99",
                                             "Yaesu FT-990 Transceiver",
                                             348,
                                             {{1, "KOVGetDriverName", Entry(&KOVGetDriverName)},
                                              {2, "KOVOpen", Entry(&KOVOpen)},
                                              {3, "KOVClose", Entry(&KOVClose)},
                                              {4, "KOVQueryStatus", Entry(&KOVQueryStatus)},
                                              {5, "KOVQueryData", Entry(&KOVQueryData)},
                                              {6, "KOVSetData", Entry(&KOVSetData)},
                                              {7, "KOVQueryTimer", Entry(&KOVQueryTimer)},
                                              {8, "KOVSetTimer", Entry(&KOVSetTimer)},
                                              {9, "KOVQueryMemory", Entry(&KOVQueryMemory)},
                                              {10, "KOVSetMemory", Entry(&KOVSetMemory)},
                                              {11, "KOVQuerySMeter", Entry(&KOVQuerySMeter)},
                                              {12, "KOVGetLastError", Entry(&KOVGetLastError)},
                                              {13, "KOVSetStatus", Entry(&KOVSetStatus)},
                                              {14, "KOVConfiguration", Entry(&KOVConfiguration)},
                                              {15, "KOVGetUserConfig", Entry(&KOVGetUserConfig)},
                                              {16, "KOVSaveUserConfig", Entry(&KOVSaveUserConfig)}},
                                             {{60200, "2.4 kHz"},
                                              {60201, "2.0 kHz"},
                                              {60202, "500 Hz"},
                                              {60203, "250 Hz"},
                                              {60500, "LSB"},
                                              {60501, "USB"},
                                              {60502, "CW 2.4k"},
                                              {60503, "CW 500"},
                                              {60504, "AM 6k"},
                                              {60505, "AM 2.4k"},
                                              {60506, "FM 1"},
                                              {60507, "FM 2"},
                                              {60508, "RTTY(LSB)"},
                                              {60509, "RTTY(USB)"},
                                              {60510, "PKT(LSB)"},
                                              {60511, "PKT(FM)"},
                                              {60900, "VFO A"},
                                              {60901, "VFO B"}},
                                             {3763, 3782, 3807},
                                             {{1000, 100}},
                                             {0x10, 0xF7, 0xF7}};
    return expected;
}
