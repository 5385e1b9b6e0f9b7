// A driver module loaded with dlopen, its entry points bound by name or by
// ordinal, its record layout and its string tables.
#ifndef KOV_HOSTLIB_DRIVER_MODULE_H
#define KOV_HOSTLIB_DRIVER_MODULE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kov_driver.h"
#include "tools/hostlib/record_layout.h"
#include "tools/hostlib/string_tables.h"

namespace hostlib {

enum class BindBy { Name, Ordinal };

// The entry points a host calls. Load binds every one or fails, except the
// three that do nothing, which stay null when a module lacks them.
struct EntryPoints {
    KOVGetDriverNameFn getDriverName = nullptr;
    KOVOpenFn open = nullptr;
    KOVCloseFn close = nullptr;
    KOVQueryStatusFn queryStatus = nullptr;
    KOVQueryDataFn queryData = nullptr;
    KOVSetDataFn setData = nullptr;
    KOVQueryMemoryFn queryMemory = nullptr;
    KOVSetMemoryFn setMemory = nullptr;
    KOVQuerySMeterFn querySMeter = nullptr;
    KOVGetLastErrorFn getLastError = nullptr;
    KOVNoActionFn queryTimer = nullptr;
    KOVNoActionFn setTimer = nullptr;
    KOVNoActionFn setStatus = nullptr;
};

// One row of `exports`: a known entry point or an entry of the module's
// export table, and how each way of binding finds it.
struct ExportRow {
    int ordinal = 0; // 0: not in the export table
    std::string name;
    bool inTable = false;
    bool tableEntryBound = false; // the table gives an address
    bool symbolBound = false;     // dlsym finds the name
    bool sameAddress = false;     // ... at the table's address
};

// What OpenPort did.
struct OpenResult {
    bool opened = false;
    uint32_t handle = 0;     // valid when opened
    uint32_t error = 0;      // KOVGetLastError right after a failed KOVOpen
    bool closedLeft = false; // the failed open had opened the port; KOVClose closed it
};

class DriverModule {
public:
    // Loads the module and binds its entry points. On failure returns null
    // and sets *error to a sentence naming the path.
    static std::unique_ptr<DriverModule> Load(const std::string &path, BindBy bindBy,
                                              std::string *error);
    ~DriverModule();
    DriverModule(const DriverModule &) = delete;
    DriverModule &operator=(const DriverModule &) = delete;

    const EntryPoints &Entry() const { return entry_; }
    const std::string &Path() const { return path_; }
    BindBy BoundBy() const { return bindBy_; }
    // kov_module.name, or "" when the module carries no kov_module.
    const std::string &ModuleName() const { return moduleName_; }
    const std::string &Description() const { return description_; }
    // nullptr when the module's record is not known here.
    const RecordLayout *Layout() const { return layout_; }
    const StringTables &Strings() const { return strings_; }
    // Sentences about string bundles that could not be read.
    const std::vector<std::string> &Warnings() const { return warnings_; }
    std::vector<ExportRow> Exports() const;

    // KOVOpen on COM<port>. A KOVOpen that fails after the device was
    // opened leaves the port open in the handle; OpenPort reads the error
    // code and then closes that port with KOVClose, so that failed opens
    // leak no descriptor and no slot of the platform's port table.
    OpenResult OpenPort(uint8_t port, void *record) const;
    // The platform's clock of the line behind an open handle: when every
    // byte written so far has left the wire (CLOCK_MONOTONIC ns); -1 when
    // unknown.
    int64_t WireIdleNs(uint32_t handle) const;

private:
    DriverModule() = default;
    // Binds every entry point by name or ordinal; false, with the reason,
    // when one the host needs is missing.
    bool BindEntryPoints(BindBy bindBy, const std::string &notDriver, std::string *error);
    // The string tables among the module's resources; a bad one is a warning.
    void ReadStringTables();

    void *handle_ = nullptr;
    std::string path_;
    BindBy bindBy_ = BindBy::Name;
    const KOVModule *table_ = nullptr;
    std::string moduleName_;
    std::string description_;
    const RecordLayout *layout_ = nullptr;
    EntryPoints entry_;
    StringTables strings_;
    std::vector<std::string> warnings_;
};

} // namespace hostlib

#endif
