// kov_ft73 as the loader sees it: name, description, exports by ordinal,
// string table; plus the driver name.
#include "interface/export_table.h"
#include "interface/kov_driver.h"
#include "interface/string_table.h"
#include "platform/os2_services.h"

namespace {

constexpr char kDriverName[] = "Yaesu FT-736R Transceiver";

// Bundle 3782: ids 60496..60511, mode names from 60500.
constexpr BundleTexts kModeTexts = {nullptr, nullptr,     nullptr, nullptr,     "LSB",   "USB",
                                    "CW",    "CW Narrow", "FM",    "FM Narrow", nullptr, nullptr,
                                    nullptr, nullptr,     nullptr, nullptr};

constexpr auto kModeBundle = BuildBundle<BundleSize(kModeTexts)>(kModeTexts);

const KOVExport kExports[] = {KOV_COMMON_EXPORTS(KOV_EXPORT_ENTRY) KOV_EXPORT_LIST_END};

constexpr KOVResource kResources[] = {
    {KOV_RESOURCE_STRING_TABLE, BundleNumber(60500), sizeof kModeBundle.Bytes, kModeBundle.Bytes},
    {0, 0, 0, nullptr}};

} // namespace

extern "C" {

const KOVModule kov_module = {"kov_ft73", KOV_MODULE_DESCRIPTION, kExports, kResources,
                              KovWireIdleNs};

const char *KOVGetDriverName(void) { return kDriverName; }

} // extern "C"
