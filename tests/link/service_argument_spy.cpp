/*
 * Records the arguments of the module's DosOpen and DosDevIOCtl calls on their way to the fake.
 * The linker's --wrap option sends each call to a Spied function, which logs it and then forwards
 * it unchanged through the matching Real name. The logs live for the whole program, so a test has
 * to call spy::Forget() before the calls it wants to examine.
 */
#include "tests/link/service_argument_spy.h"

#include "platform/os2_services.h"

// The linker's names for the two services (their C++ symbols) with the
// --wrap prefixes: __wrap_ receives the module's calls, __real_ is the fake.
APIRET RealDosOpen(const char *, HFILE *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t,
                   void *) __asm__("__real__Z7DosOpenPKcPjS1_jjjjPv");
// The label must match the mangled name exactly, and that name encodes the parameter types. A
// change to the service's signature therefore needs new strings in both the __real_ and the
// __wrap_ declaration.
APIRET SpiedDosOpen(const char *, HFILE *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t,
                    void *) __asm__("__wrap__Z7DosOpenPKcPjS1_jjjjPv");
APIRET RealDosDevIOCtl(HFILE, uint32_t, uint32_t, void *, uint32_t, uint32_t *, void *, uint32_t,
                       uint32_t *) __asm__("__real__Z11DosDevIOCtljjjPvjPjS_jS0_");
APIRET SpiedDosDevIOCtl(HFILE, uint32_t, uint32_t, void *, uint32_t, uint32_t *, void *, uint32_t,
                        uint32_t *) __asm__("__wrap__Z11DosDevIOCtljjjPvjPjS_jS0_");

namespace spy {
namespace {

// A function-local static is built on first use, so a call logged during static initialisation
// already finds a valid list.
std::vector<OpenArguments> &OpenLog() {
    static std::vector<OpenArguments> log;
    return log;
}

std::vector<IoctlArguments> &IoctlLog() {
    static std::vector<IoctlArguments> log;
    return log;
}

} // namespace

void Forget() {
    OpenLog().clear();
    IoctlLog().clear();
}

// These references show the live log: later calls add to it and Forget() empties it.
const std::vector<OpenArguments> &Opens() { return OpenLog(); }
const std::vector<IoctlArguments> &Ioctls() { return IoctlLog(); }

} // namespace spy

APIRET SpiedDosOpen(const char *fileName, HFILE *handle, uint32_t *action, uint32_t initialSize,
                    uint32_t attribute, uint32_t openFlag, uint32_t openMode,
                    void *extendedAttributes) {
    // Logged before forwarding, so a call that the fake then fails is recorded too. Optional
    // pointers are reduced to whether they were given.
    spy::OpenLog().push_back(spy::OpenArguments{fileName, action != nullptr, initialSize, attribute,
                                                openFlag, openMode, extendedAttributes != nullptr});
    return RealDosOpen(fileName, handle, action, initialSize, attribute, openFlag, openMode,
                       extendedAttributes);
}

APIRET SpiedDosDevIOCtl(HFILE handle, uint32_t category, uint32_t function, void *parameters,
                        uint32_t parameterLength, uint32_t *parameterLengthInOut, void *data,
                        uint32_t dataLength, uint32_t *dataLengthInOut) {
    // The two returned-length pointers share one flag, which is true if either was passed.
    spy::IoctlLog().push_back(spy::IoctlArguments{
        category, function, parameters != nullptr, parameterLength, data != nullptr, dataLength,
        parameterLengthInOut != nullptr || dataLengthInOut != nullptr});
    return RealDosDevIOCtl(handle, category, function, parameters, parameterLength,
                           parameterLengthInOut, data, dataLength, dataLengthInOut);
}
