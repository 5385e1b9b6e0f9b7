// kov_ft99 as the loader sees it: name, description, exports by ordinal,
// string tables; plus the entry points that carry no radio work.
#include "interface/export_table.h"
#include "interface/kov_driver.h"
#include "interface/string_table.h"
#include "platform/os2_services.h"

namespace {

constexpr char kDriverName[] = "Yaesu FT-990 Transceiver";

// Bundle 3763: ids 60192..60207, filter names from 60200.
constexpr BundleTexts kFilterTexts = {nullptr, nullptr, nullptr,   nullptr,   nullptr,  nullptr,
                                      nullptr, nullptr, "2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz",
                                      nullptr, nullptr, nullptr,   nullptr};
// Bundle 3782: ids 60496..60511, mode names from 60500.
constexpr BundleTexts kModeTexts = {nullptr,     nullptr,     nullptr,    nullptr,   "LSB",  "USB",
                                    "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k", "FM 1", "FM 2",
                                    "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
// Bundle 3807: ids 60896..60911, VFO names from 60900.
constexpr BundleTexts kVfoTexts = {nullptr, nullptr, nullptr, nullptr, "VFO A", "VFO B",
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr};

constexpr auto kFilterBundle = BuildBundle<BundleSize(kFilterTexts)>(kFilterTexts);
constexpr auto kModeBundle = BuildBundle<BundleSize(kModeTexts)>(kModeTexts);
constexpr auto kVfoBundle = BuildBundle<BundleSize(kVfoTexts)>(kVfoTexts);

const KOVExport kExports[] = {KOV_COMMON_EXPORTS(KOV_EXPORT_ENTRY)
                                  KOV_FT99_CONFIG_EXPORTS(KOV_EXPORT_ENTRY) KOV_EXPORT_LIST_END};

constexpr KOVResource kResources[] = {
    {KOV_RESOURCE_STRING_TABLE, BundleNumber(60200), sizeof kFilterBundle.Bytes,
     kFilterBundle.Bytes},
    {KOV_RESOURCE_STRING_TABLE, BundleNumber(60500), sizeof kModeBundle.Bytes, kModeBundle.Bytes},
    {KOV_RESOURCE_STRING_TABLE, BundleNumber(60900), sizeof kVfoBundle.Bytes, kVfoBundle.Bytes},
    {0, 0, 0, nullptr}};

} // namespace

extern "C" {

const KOVModule kov_module = {"kov_ft99", KOV_MODULE_DESCRIPTION, kExports, kResources,
                              KovWireIdleNs};

const char *KOVGetDriverName(void) { return kDriverName; }

// The host's configuration hooks: nothing to configure, the argument goes back.
uintptr_t KOVConfiguration(uintptr_t first) { return first; }
uintptr_t KOVGetUserConfig(uintptr_t first) { return first; }
uintptr_t KOVSaveUserConfig(uintptr_t first) { return first; }

} // extern "C"
