// How long the simulator stood ready to run while the machine gave the
// processor to others (the kernel's run delay, /proc/self/schedstat). A
// radio held up that way answers late for reasons of the machine, not of
// the driver, and the trace says so.
#ifndef RADIOSIM_PROCESSOR_WAIT_H
#define RADIOSIM_PROCESSOR_WAIT_H

#include "tools/radiosim/radio.h"

#include <optional>

namespace radiosim {

class ProcessorWait {
public:
    ProcessorWait();
    ~ProcessorWait();
    ProcessorWait(const ProcessorWait &) = delete;
    ProcessorWait &operator=(const ProcessorWait &) = delete;

    // The wait since the last call (since construction the first time);
    // nullopt where the kernel does not tell.
    std::optional<Nanos> SinceLastLook();

private:
    std::optional<long long> Total() const;

    int file_ = -1;
    long long last_ = 0;
};

} // namespace radiosim

#endif
