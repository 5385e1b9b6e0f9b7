// The driver session over a module loaded with dlopen: each Call... is the
// module's entry point, and the line is the descriptor behind the handle.
#ifndef KOV_HOSTLIB_MODULE_SESSION_H
#define KOV_HOSTLIB_MODULE_SESSION_H

#include <memory>
#include <string>

#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/driver_session.h"

namespace hostlib {

class ModuleSession final : public DriverSession {
public:
    // The module must outlive the session; such a session cannot reload it.
    explicit ModuleSession(const DriverModule &module);
    // The session owns the module, and reloads it on Reload.
    explicit ModuleSession(std::unique_ptr<DriverModule> module);

    // Not to be called after a Reload that failed (the module is then gone).
    const DriverModule &Module() const { return *module_; }

    const RecordLayout &Layout() const override { return *layout_; }
    const std::string &ModuleName() const override { return moduleName_; }
    std::string RadioName() const override { return radioName_; }
    const StringTables &Strings() const override { return strings_; }

private:
    OpenResult CallOpen(uint8_t port, void *record) override;
    uint32_t CallClose(uint32_t handle) override;
    uint32_t CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) override;
    uint32_t CallSetData(uint32_t handle, uint8_t code, const void *item) override;
    uint32_t CallQueryData(uint32_t handle, uint8_t code, void *item) override;
    uint32_t CallSetMemory(uint32_t handle, uint32_t channel, const void *record) override;
    uint32_t CallQueryMemory(uint32_t handle, uint32_t channel, void *record) override;
    float CallQuerySMeter(uint32_t handle) override;
    uint32_t CallGetLastError() const override;
    int64_t CallWireIdle(uint32_t handle) const override;
    std::string ReloadDriver() override;
    bool LineIntact(uint32_t handle, const std::string &devicePath,
                    std::string *why) const override;
    int LineFd(uint32_t handle) const override { return static_cast<int>(handle); }

    std::unique_ptr<DriverModule> owned_;
    const DriverModule *module_; // null after a reload that failed
    // Where an owned module is loaded from again ("" when not owned).
    std::string path_;
    BindBy bindBy_ = BindBy::Name;
    // What the module told at load, kept so that they outlive a reload.
    const RecordLayout *layout_;
    std::string moduleName_;
    std::string radioName_;
    StringTables strings_;
};

} // namespace hostlib

#endif
