// The driver session over a module loaded with dlopen: each Call... is the
// module's entry point, and the line is the descriptor behind the handle.
#ifndef KOV_HOSTLIB_MODULE_SESSION_H
#define KOV_HOSTLIB_MODULE_SESSION_H

#include <memory>

#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/driver_session.h"

namespace hostlib {

class ModuleSession final : public DriverSession {
public:
    // The module must outlive the session.
    explicit ModuleSession(const DriverModule &module);
    explicit ModuleSession(std::unique_ptr<DriverModule> module);

    const DriverModule &Module() const { return module_; }

    const RecordLayout &Layout() const override { return *module_.Layout(); }
    const std::string &ModuleName() const override { return module_.ModuleName(); }
    std::string RadioName() const override;
    const StringTables &Strings() const override { return module_.Strings(); }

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
    bool LineIntact(uint32_t handle, const std::string &devicePath,
                    std::string *why) const override;

    std::unique_ptr<DriverModule> owned_;
    const DriverModule &module_;
};

} // namespace hostlib

#endif
