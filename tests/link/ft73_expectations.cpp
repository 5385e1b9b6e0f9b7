/*
 * Holds the hand-written facts about kov_ft73 that the shared link tests compare the module with.
 * Those tests reach them through Expected(), which is defined once per test binary, so linking
 * this definition is what selects the module. The entry addresses come from the driver header's
 * functions, which ties each ordinal and name to the code linked in.
 */
#include "interface/kov_driver.h"
#include "tests/link/module_expectations.h"

namespace {

// Brings entry points of different signatures to one pointer type so they fit in a single table.
// The result is meant for comparison; a call needs a cast back to the real type first.
template <typename Function> void (*Entry(Function *function))(void) {
    return reinterpret_cast<void (*)(void)>(function);
}

} // namespace

const ModuleExpectations &Expected() {
    // Values are matched to the fields of ModuleExpectations by position, so their order must
    // follow the struct. The bundle number comes from the string ids: 60500 / 16 + 1 is 3782, and
    // the six ids fill slots 4 to 9. The empty list means that closing sounds no tone.
    static const ModuleExpectations expected{"kov_ft73",
                                             "Yaesu FT-736R Transceiver",
                                             360,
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
                                              {13, "KOVSetStatus", Entry(&KOVSetStatus)}},
                                             {{60500, "LSB"},
                                              {60501, "USB"},
                                              {60502, "CW"},
                                              {60503, "CW Narrow"},
                                              {60504, "FM"},
                                              {60505, "FM Narrow"}},
                                             {3782},
                                             {},
                                             {0xF7, 0xF7}};
    return expected;
}
