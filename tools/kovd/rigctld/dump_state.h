// The capability block of \dump_state and the text of \dump_caps, both from
// the real radio behind the module: its bounds, modes, passbands and VFOs,
// and only the levels we serve.
#ifndef KOVD_RIGCTLD_DUMP_STATE_H
#define KOVD_RIGCTLD_DUMP_STATE_H

#include <cstdint>
#include <string>

#include "tools/kovd/hamlib_modes.h"
#include "tools/kovd/radio_state.h"

namespace kovd::rigctld {

// Hamlib's bits (rig.h) for what the block advertises.
constexpr uint64_t kVfoA = 1u << 0;
constexpr uint64_t kVfoB = 1u << 1;
constexpr uint64_t kLevelRawStr = uint64_t{1} << 26;
constexpr uint64_t kLevelStrength = uint64_t{1} << 30;
constexpr uint64_t kOpFromVfo = 1u << 2;
constexpr uint64_t kOpToVfo = 1u << 3;
// The model number of Hamlib's network client, which is what we are to it.
constexpr int kNetRigctlModel = 2;

std::string DumpState(const RadioState &state, const HamlibModes &modes);
std::string DumpCaps(const RadioState &state, const HamlibModes &modes);

} // namespace kovd::rigctld

#endif
