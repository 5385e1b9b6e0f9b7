#include "tools/hostlib/module_session.h"

#include <poll.h>
#include <sys/stat.h>

namespace hostlib {

ModuleSession::ModuleSession(const DriverModule &module) : module_(module) {}

ModuleSession::ModuleSession(std::unique_ptr<DriverModule> module)
    : owned_(std::move(module)), module_(*owned_) {}

std::string ModuleSession::RadioName() const {
    const char *name = module_.Entry().getDriverName();
    return name != nullptr ? name : "";
}

OpenResult ModuleSession::CallOpen(uint8_t port, void *record) {
    return module_.OpenPort(port, record);
}

uint32_t ModuleSession::CallClose(uint32_t handle) { return module_.Entry().close(handle); }

uint32_t ModuleSession::CallQueryStatus(uint32_t handle, uint8_t *vfo, void *record) {
    return module_.Entry().queryStatus(handle, vfo, record);
}

uint32_t ModuleSession::CallSetData(uint32_t handle, uint8_t code, const void *item) {
    return module_.Entry().setData(handle, code, item);
}

uint32_t ModuleSession::CallQueryData(uint32_t handle, uint8_t code, void *item) {
    return module_.Entry().queryData(handle, code, item);
}

uint32_t ModuleSession::CallSetMemory(uint32_t handle, uint32_t channel, const void *record) {
    return module_.Entry().setMemory(handle, channel, record);
}

uint32_t ModuleSession::CallQueryMemory(uint32_t handle, uint32_t channel, void *record) {
    return module_.Entry().queryMemory(handle, channel, record);
}

float ModuleSession::CallQuerySMeter(uint32_t handle) {
    return module_.Entry().querySMeter(handle);
}

uint32_t ModuleSession::CallGetLastError() const { return module_.Entry().getLastError(); }

// The platform layer's handle is the port's descriptor.
bool ModuleSession::LineIntact(uint32_t handle, const std::string &devicePath,
                               std::string *why) const {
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
