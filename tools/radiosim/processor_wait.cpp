/*
 * Holds the kernel's scheduling statistics open and turns their running total of waiting time into
 * the wait between one look and the next.
 */
#include "tools/radiosim/processor_wait.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace radiosim {

ProcessorWait::ProcessorWait() : file_(open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC)) {
    last_ = Total().value_or(0);
}

ProcessorWait::~ProcessorWait() {
    if (file_ >= 0) close(file_);
}

// "<time on the processor> <time waiting for it> <time slices>", in ns.
std::optional<long long> ProcessorWait::Total() const {
    if (file_ < 0) return std::nullopt;
    char text[96];
    // Reading at offset 0 needs no seek back between looks; one byte of the buffer is kept free
    // for the terminator that sscanf needs.
    const ssize_t length = pread(file_, text, sizeof text - 1, 0);
    if (length <= 0) return std::nullopt;
    text[length] = '\0';
    long long running = 0;
    long long waiting = 0;
    if (std::sscanf(text, "%lld %lld", &running, &waiting) != 2) return std::nullopt;
    return waiting;
}

std::optional<Nanos> ProcessorWait::SinceLastLook() {
    const std::optional<long long> total = Total();
    if (!total) return std::nullopt;
    const long long since = *total - last_;
    last_ = *total;
    return Nanos(since);
}

} // namespace radiosim
