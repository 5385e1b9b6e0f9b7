// Records the DosOpen and DosDevIOCtl arguments that the recording fake does
// not keep (open flags, mode, attribute, category, packet lengths). The test
// binaries link with -Wl,--wrap on those two services, so every call from
// the link code passes through here on its way to the fake.
#ifndef KOV_TESTS_LINK_SERVICE_ARGUMENT_SPY_H
#define KOV_TESTS_LINK_SERVICE_ARGUMENT_SPY_H

#include <cstdint>
#include <string>
#include <vector>

namespace spy {

struct OpenArguments {
    std::string name;
    bool actionGiven;
    uint32_t initialSize;
    uint32_t attribute;
    uint32_t openFlag;
    uint32_t openMode;
    bool extendedAttributesGiven;
};

struct IoctlArguments {
    uint32_t category;
    uint32_t function;
    bool parametersGiven;
    uint32_t parameterLength;
    bool dataGiven;
    uint32_t dataLength;
    bool returnedLengthsAsked;
};

void Forget();
const std::vector<OpenArguments> &Opens();
const std::vector<IoctlArguments> &Ioctls();

} // namespace spy

#endif
