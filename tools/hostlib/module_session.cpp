/*
 * Carries the session's calls through module_ to the entry points of a loaded driver and hands
 * their results back unchanged. owned_ holds the module only when the session was given it, and
 * only then can a reload unload it and load it again. After a failed reload module_ stays null
 * until a later one succeeds: opening, the last error and the wire clock then answer with
 * defaults, while the other driver calls need a module to be there.
 */
#include "tools/hostlib/module_session.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

namespace hostlib {

namespace {

std::string DriverName(const DriverModule &module) {
    const char *name = module.Entry().getDriverName();
    return name != nullptr ? name : "";
}

} // namespace

// path_ stays empty here, which is what makes ReloadDriver refuse a borrowed module.
ModuleSession::ModuleSession(const DriverModule &module)
    : module_(&module), layout_(module.Layout()), moduleName_(module.ModuleName()),
      radioName_(DriverName(module)), strings_(module.Strings()) {}

// The members are initialised in the order the class declares them, so owned_ is filled first and
// the rest read through it; the parameter is already empty by then.
ModuleSession::ModuleSession(std::unique_ptr<DriverModule> module)
    : owned_(std::move(module)), module_(owned_.get()), path_(owned_->Path()),
      bindBy_(owned_->BoundBy()), layout_(owned_->Layout()), moduleName_(owned_->ModuleName()),
      radioName_(DriverName(*owned_)), strings_(owned_->Strings()) {}

OpenResult ModuleSession::CallOpen(uint8_t port, void *record) {
    if (module_ == nullptr) return {};
    return module_->OpenPort(port, record);
}

// Unloading the module drops every byte of its state; loading it again
// starts it as the first load did. A module that some other handle keeps
// mapped would come back with its old state, so that is refused.
std::string ModuleSession::ReloadDriver() {
    if (path_.empty()) return "the driver module is not this session's to reload";
    // Cleared before the module goes, so that each early return below leaves null and not a
    // dangling pointer.
    module_ = nullptr;
    owned_.reset();
    // RTLD_NOLOAD loads nothing: it yields a handle only if the library is still mapped. That
    // handle counts as a reference, so it is closed again.
    if (void *still = dlopen(path_.c_str(), RTLD_LAZY | RTLD_NOLOAD); still != nullptr) {
        dlclose(still);
        return "the driver module " + path_ + " stays loaded elsewhere, so its state is not fresh";
    }
    std::string error;
    owned_ = DriverModule::Load(path_, bindBy_, &error);
    if (!owned_) return error;
    // The names, strings and layout kept from the first load stay in use, so the new module must
    // have the very same layout object.
    if (owned_->Layout() != layout_) {
        owned_.reset();
        return "the driver module " + path_ + " is another module now";
    }
    module_ = owned_.get();
    return {};
}

uint32_t ModuleSession::CallClose(uint32_t handle) { return module_->Entry().close(handle); }

uint32_t ModuleSession::CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) {
    return module_->Entry().queryStatus(handle, vfo, record);
}

uint32_t ModuleSession::CallSetData(uint32_t handle, uint8_t code, const void *item) {
    return module_->Entry().setData(handle, code, item);
}

uint32_t ModuleSession::CallQueryData(uint32_t handle, uint8_t code, void *item) {
    return module_->Entry().queryData(handle, code, item);
}

uint32_t ModuleSession::CallSetMemory(uint32_t handle, uint32_t channel, const void *record) {
    return module_->Entry().setMemory(handle, channel, record);
}

uint32_t ModuleSession::CallQueryMemory(uint32_t handle, uint32_t channel, void *record) {
    return module_->Entry().queryMemory(handle, channel, record);
}

float ModuleSession::CallQuerySMeter(uint32_t handle) {
    return module_->Entry().querySMeter(handle);
}

int64_t ModuleSession::CallWireIdle(uint32_t handle) const {
    return module_ != nullptr ? module_->WireIdleNs(handle) : -1;
}

uint32_t ModuleSession::CallGetLastError() const {
    return module_ != nullptr ? module_->Entry().getLastError() : 0;
}

// The platform layer's handle is the port's descriptor.
bool ModuleSession::LineIntact(uint32_t handle, const std::string &devicePath,
                               std::string *why) const {
    // No events are asked for, because poll reports hang-up, error and a bad descriptor
    // regardless; the timeout of 0 makes it return at once.
    pollfd line{static_cast<int>(handle), 0, 0};
    if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        *why = (line.revents & POLLHUP) != 0 ? "the line hung up" : "the port reports an error";
        return false;
    }
    struct stat info {};
    if (!devicePath.empty() && stat(devicePath.c_str(), &info) != 0) {
        *why = devicePath + " is gone";
        return false;
    }
    return true;
}

} // namespace hostlib
