// What a host may ask of a radio: the bounds its record offers once KOVOpen
// has filled it, and the names of its choices.
#ifndef KOV_HOSTLIB_RECORD_BOUNDS_H
#define KOV_HOSTLIB_RECORD_BOUNDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostlib {

constexpr int kFt990MemoryChannels = 90;

// What the record offers; fixed per module.
struct RecordBounds {
    int32_t frequencyLow = 0;
    int32_t frequencyHigh = 0;
    bool hasClarifier = false;
    int32_t clarifierLow = 0;
    int32_t clarifierHigh = 0;
    int modeCount = 0;   // mode choices a host accepts (0..modeCount-1)
    int filterCount = 0; // 0: no filter choice
    int vfoCount = 1;
    int memoryChannels = 0; // 0: no memory channels
};

// Display names of the choices, from the module's string tables.
struct ChoiceNames {
    std::vector<std::string> modes;
    std::vector<std::string> filters;
    std::vector<std::string> vfos;
};

} // namespace hostlib

#endif
