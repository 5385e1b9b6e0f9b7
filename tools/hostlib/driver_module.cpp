/*
 * Loads a driver library, finds its entry points and reads what its kov_module table offers. Load
 * opens the library, takes names and layout from the table, binds through BindEntryPoints and
 * lastly collects the string tables; a failure on the way returns null and the half-built object
 * closes the library. Two lookups serve both binding and the Exports listing: FindSymbol asks
 * dlsym for a name, TableAddress walks the export table for an ordinal. OpenPort and WireIdleNs
 * then call into the bound module, which must stay loaded for as long as its functions are used.
 */
#include "tools/hostlib/driver_module.h"

#include <dlfcn.h>

#include <cstring>

namespace hostlib {

namespace {

// Bounds for walking the module's tables, so that a table without its end
// marker cannot run us off into other memory.
constexpr int kMaxExports = 256;
constexpr int kMaxResources = 256;

struct KnownEntryPoint {
    int ordinal;
    const char *name;
};

// Exports adds a row for a name from this list when the module's own table does not mention it.
constexpr KnownEntryPoint kKnownEntryPoints[] = {
    {1, "KOVGetDriverName"},  {2, "KOVOpen"},           {3, "KOVClose"},
    {4, "KOVQueryStatus"},    {5, "KOVQueryData"},      {6, "KOVSetData"},
    {7, "KOVQueryTimer"},     {8, "KOVSetTimer"},       {9, "KOVQueryMemory"},
    {10, "KOVSetMemory"},     {11, "KOVQuerySMeter"},   {12, "KOVGetLastError"},
    {13, "KOVSetStatus"},     {14, "KOVConfiguration"}, {15, "KOVGetUserConfig"},
    {16, "KOVSaveUserConfig"}};

// Returns null for a missing name. dlsym also searches the libraries the module depends on, so an
// address found here need not lie in the module itself.
void *FindSymbol(void *handle, const char *name) {
    dlerror();
    return dlsym(handle, name);
}

// Copies the bits of the pointer, because C++ does not guarantee a cast from an object pointer to
// a function pointer. The assertion stops the build where the two differ in size. A null address
// comes out as a null function, which the optional entry points rely on.
template <typename Function> Function AsFunction(void *address) {
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// The address of the first entry with this ordinal; null without a table, without a match or when
// the entry holds no address.
void *TableAddress(const KOVModule *table, int ordinal) {
    if (table == nullptr || table->exports == nullptr) return nullptr;
    // The bound is tested before the entry is read, so entry 256 is never touched.
    for (int i = 0; i < kMaxExports && table->exports[i].ordinal != 0; ++i) {
        if (table->exports[i].ordinal == ordinal) {
            void *address = nullptr;
            const auto entry = table->exports[i].entry;
            std::memcpy(&address, &entry, sizeof address);
            return address;
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<DriverModule> DriverModule::Load(const std::string &path, BindBy bindBy,
                                                 std::string *error) {
    dlerror();
    // RTLD_NOW resolves the module's undefined functions here, so that a missing one fails the
    // load and not a later call. RTLD_LOCAL keeps the module's symbols from serving libraries
    // loaded afterwards; drivers share the same KOV names.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once and kept: dlerror forgets its message when it is called, so a second call
        // would return null.
        const char *reason = dlerror();
        *error = "cannot load module " + path + ": " + (reason != nullptr ? reason : "unknown");
        return nullptr;
    }
    // From here on the module owns the handle, so each early return below also closes the library.
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<DriverModule> module(new DriverModule());
    module->handle_ = handle;
    module->path_ = path;
    module->bindBy_ = bindBy;
    // Null is accepted when binding by name; only binding by ordinal needs the table.
    module->table_ = static_cast<const KOVModule *>(FindSymbol(handle, "kov_module"));
    const std::string notDriver = path + " is not a KOV driver module: ";
    if (module->table_ != nullptr) {
        // A std::string must not be assigned a null pointer, so a table without a name leaves
        // moduleName_ empty.
        if (module->table_->name != nullptr) module->moduleName_ = module->table_->name;
        if (module->table_->description != nullptr)
            module->description_ = module->table_->description;
    } else if (bindBy == BindBy::Ordinal) {
        *error = notDriver + "it has no kov_module table to bind by ordinal";
        return nullptr;
    }
    module->layout_ = LayoutForModule(module->moduleName_);

    if (!module->BindEntryPoints(bindBy, notDriver, error)) return nullptr;
    module->ReadStringTables();
    return module;
}

// Looks up all the required entry points before judging, so that the error can name the first
// missing one and count the others. With two missing, KOVClose first, it ends in "KOVClose is
// missing (and 1 more entry points)". entry_ is filled only when none is missing.
bool DriverModule::BindEntryPoints(BindBy bindBy, const std::string &notDriver,
                                   std::string *error) {
    auto address = [&](int ordinal, const char *name) {
        return bindBy == BindBy::Ordinal ? TableAddress(table_, ordinal)
                                         : FindSymbol(handle_, name);
    };
    struct Binding {
        int ordinal;
        const char *name;
        void *address;
    };
    // KOVOpen first: it is what makes a library a driver.
    Binding bindings[] = {
        {2, "KOVOpen", nullptr},          {3, "KOVClose", nullptr},
        {4, "KOVQueryStatus", nullptr},   {5, "KOVQueryData", nullptr},
        {6, "KOVSetData", nullptr},       {9, "KOVQueryMemory", nullptr},
        {10, "KOVSetMemory", nullptr},    {11, "KOVQuerySMeter", nullptr},
        {12, "KOVGetLastError", nullptr}, {1, "KOVGetDriverName", nullptr},
    };
    const char *firstMissing = nullptr;
    int missing = 0;
    for (Binding &binding : bindings) {
        binding.address = address(binding.ordinal, binding.name);
        if (binding.address == nullptr) {
            if (firstMissing == nullptr) firstMissing = binding.name;
            ++missing;
        }
    }
    if (missing > 0) {
        *error = notDriver + firstMissing + " is missing";
        if (bindBy == BindBy::Ordinal) *error += " from its export table";
        if (missing > 1) *error += " (and " + std::to_string(missing - 1) + " more entry points)";
        return false;
    }
    EntryPoints &entry = entry_;
    // The indexes follow the order of the bindings list above: moving a row there means
    // renumbering here, as the casts would hide a mismatch from the compiler.
    entry.open = AsFunction<KOVOpenFn>(bindings[0].address);
    entry.close = AsFunction<KOVCloseFn>(bindings[1].address);
    entry.queryStatus = AsFunction<KOVQueryStatusFn>(bindings[2].address);
    entry.queryData = AsFunction<KOVQueryDataFn>(bindings[3].address);
    entry.setData = AsFunction<KOVSetDataFn>(bindings[4].address);
    entry.queryMemory = AsFunction<KOVQueryMemoryFn>(bindings[5].address);
    entry.setMemory = AsFunction<KOVSetMemoryFn>(bindings[6].address);
    entry.querySMeter = AsFunction<KOVQuerySMeterFn>(bindings[7].address);
    entry.getLastError = AsFunction<KOVGetLastErrorFn>(bindings[8].address);
    entry.getDriverName = AsFunction<KOVGetDriverNameFn>(bindings[9].address);
    // These three are looked up outside the list, so their absence is not counted and leaves a
    // null pointer; test it before calling.
    entry.queryTimer = AsFunction<KOVNoActionFn>(address(7, "KOVQueryTimer"));
    entry.setTimer = AsFunction<KOVNoActionFn>(address(8, "KOVSetTimer"));
    entry.setStatus = AsFunction<KOVNoActionFn>(address(13, "KOVSetStatus"));

    return true;
}

// Works from the table however the entry points were bound; without one there are no strings. A
// bundle with a problem adds a warning and the walk goes on to the next.
void DriverModule::ReadStringTables() {
    const KOVModule *table = table_;
    if (table != nullptr && table->resources != nullptr) {
        for (int i = 0; i < kMaxResources && table->resources[i].type != 0; ++i) {
            const KOVResource &resource = table->resources[i];
            if (resource.type != KOV_RESOURCE_STRING_TABLE) continue;
            const std::string problem =
                strings_.AddBundle(resource.id, resource.data, resource.size);
            if (!problem.empty()) warnings_.push_back(problem);
        }
    }
}

// The entry points and table_ point into the library, which may be unmapped here; copies of them
// must not outlive the module.
DriverModule::~DriverModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

// The clock is found through the table alone, so a module bound by name has none unless it also
// carries kov_module with this function set.
int64_t DriverModule::WireIdleNs(uint32_t handle) const {
    if (table_ == nullptr || table_->wireIdleNs == nullptr) return -1;
    return table_->wireIdleNs(handle);
}

OpenResult DriverModule::OpenPort(uint8_t port, void *record) const {
    // KOVOpen writes the handle only once the device is open; no descriptor
    // has this value, so a changed handle shows a port left open.
    constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
    OpenResult result;
    uint32_t handle = kNoHandle;
    // Nonzero means success for KOVOpen.
    if (entry_.open(&handle, port, record) != 0) {
        result.opened = true;
        result.handle = handle;
        return result;
    }
    // Must come before the close below, which is a driver call of its own and could replace the
    // error code.
    result.error = entry_.getLastError();
    if (handle != kNoHandle) {
        (void)entry_.close(handle);
        result.closedLeft = true;
    }
    return result;
}

std::vector<ExportRow> DriverModule::Exports() const {
    std::vector<ExportRow> rows;
    // Completes a row with what dlsym finds for its name. sameAddress needs both ways to succeed,
    // so two missing addresses do not count as equal.
    auto symbolRow = [&](ExportRow row) {
        void *symbol = FindSymbol(handle_, row.name.c_str());
        row.symbolBound = symbol != nullptr;
        row.sameAddress =
            row.symbolBound && row.tableEntryBound && symbol == TableAddress(table_, row.ordinal);
        rows.push_back(row);
    };
    if (table_ != nullptr && table_->exports != nullptr) {
        for (int i = 0; i < kMaxExports && table_->exports[i].ordinal != 0; ++i) {
            const KOVExport &entry = table_->exports[i];
            ExportRow row;
            row.ordinal = entry.ordinal;
            row.name = entry.name != nullptr ? entry.name : "";
            row.inTable = true;
            row.tableEntryBound = entry.entry != nullptr;
            symbolRow(row);
        }
    }
    // Known entry points that the table does not list.
    for (const KnownEntryPoint &known : kKnownEntryPoints) {
        // Matched by name, not ordinal: a table entry under another name does not hide the known
        // one.
        bool listed = false;
        for (const ExportRow &row : rows)
            listed = listed || row.name == known.name;
        if (listed) continue;
        // The ordinal stays 0 and inTable false, which marks the row as not coming from the table.
        ExportRow row;
        row.name = known.name;
        symbolRow(row);
    }
    return rows;
}

} // namespace hostlib
