// The one list of entry-point names and ordinals. Each module builds its
// kov_module export table from it, so names, ordinals and exported symbols
// cannot drift apart.
#ifndef KOV_INTERFACE_EXPORT_TABLE_H
#define KOV_INTERFACE_EXPORT_TABLE_H

#include "interface/kov_driver.h"

// Holds the export list as macros that take another macro X and apply it to each ordinal and name.
// A module passes KOV_EXPORT_ENTRY as X to turn the rows into KOVExport initializers, then closes
// the array with KOV_EXPORT_LIST_END. Hosts may bind by ordinal, so a number already in use must
// keep its function.
#define KOV_COMMON_EXPORTS(X)                                                                      \
    X(1, KOVGetDriverName)                                                                         \
    X(2, KOVOpen)                                                                                  \
    X(3, KOVClose)                                                                                 \
    X(4, KOVQueryStatus)                                                                           \
    X(5, KOVQueryData)                                                                             \
    X(6, KOVSetData)                                                                               \
    X(7, KOVQueryTimer)                                                                            \
    X(8, KOVSetTimer)                                                                              \
    X(9, KOVQueryMemory)                                                                           \
    X(10, KOVSetMemory)                                                                            \
    X(11, KOVQuerySMeter)                                                                          \
    X(12, KOVGetLastError)                                                                         \
    X(13, KOVSetStatus)

// Exported by kov_ft99 only.
#define KOV_FT99_CONFIG_EXPORTS(X)                                                                 \
    X(14, KOVConfiguration)                                                                        \
    X(15, KOVGetUserConfig)                                                                        \
    X(16, KOVSaveUserConfig)

// The name is used twice, as text and as an address: X(2, KOVOpen) becomes KOVExport{2, "KOVOpen",
// ...}. The trailing comma lets rows follow one another without separators. The cast drops the
// signature, so a caller must cast back to the real type before calling.
#define KOV_EXPORT_ENTRY(ordinal, name)                                                            \
    KOVExport{ordinal, #name, reinterpret_cast<void (*)(void)>(&name)},

// Ordinal 0 is the end mark, so this entry must come last.
#define KOV_EXPORT_LIST_END                                                                        \
    KOVExport { 0, nullptr, nullptr }

// Being constexpr at namespace scope, it has internal linkage, so several source files can include
// this header without clashing.
constexpr char KOV_MODULE_DESCRIPTION[] = "Drivers for KOV.EXE";

#endif
