// A driver module loaded with dlopen, its entry points bound by name.
#ifndef KOV_BENCH_LOADED_MODULE_H
#define KOV_BENCH_LOADED_MODULE_H

#include <dlfcn.h>
#include <string>

#include "interface/kov_driver.h"

// Owns the library handle. The entry pointers are valid only while this object lives.
struct LoadedModule {
    void *library = nullptr;
    KOVGetDriverNameFn GetDriverName = nullptr;
    KOVOpenFn Open = nullptr;
    KOVCloseFn Close = nullptr;
    KOVQueryStatusFn QueryStatus = nullptr;
    KOVQueryDataFn QueryData = nullptr;
    KOVSetDataFn SetData = nullptr;
    KOVNoActionFn QueryTimer = nullptr;
    KOVNoActionFn SetTimer = nullptr;
    KOVQueryMemoryFn QueryMemory = nullptr;
    KOVSetMemoryFn SetMemory = nullptr;
    KOVQuerySMeterFn QuerySMeter = nullptr;
    KOVGetLastErrorFn GetLastError = nullptr;
    KOVNoActionFn SetStatus = nullptr;

    explicit LoadedModule(const std::string &path) {
        // RTLD_NOW resolves symbols at load, so no first call pays for lazy binding. RTLD_LOCAL
        // keeps the names private, which matters because the driver modules export the same KOV
        // names.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        Bind(GetDriverName, "KOVGetDriverName");
        Bind(Open, "KOVOpen");
        Bind(Close, "KOVClose");
        Bind(QueryStatus, "KOVQueryStatus");
        Bind(QueryData, "KOVQueryData");
        Bind(SetData, "KOVSetData");
        Bind(QueryTimer, "KOVQueryTimer");
        Bind(SetTimer, "KOVSetTimer");
        Bind(QueryMemory, "KOVQueryMemory");
        Bind(SetMemory, "KOVSetMemory");
        Bind(QuerySMeter, "KOVQuerySMeter");
        Bind(GetLastError, "KOVGetLastError");
        Bind(SetStatus, "KOVSetStatus");
    }
    ~LoadedModule() {
        if (library != nullptr) dlclose(library);
    }
    // A copy would close the same library handle a second time.
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    // False after a failed load, which leaves every pointer null. Only these two entry points are
    // tested, so check another for null before relying on it.
    bool Ok() const { return library != nullptr && Open != nullptr && QuerySMeter != nullptr; }

private:
    // Fn is deduced from the field, so the cast follows its declared type. A name that dlsym does
    // not find leaves the field null.
    template <typename Fn> void Bind(Fn &entry, const char *name) {
        entry = reinterpret_cast<Fn>(dlsym(library, name));
    }
};

#endif
