// Ctrl-C in kovhost. A driver call cannot be cut short (the module retries
// interrupted reads), so an interrupt is a request that the command ends at
// the next point where it can: between S-meter readings, in a sleep, or once
// a long driver call has returned. A second Ctrl-C during such a call quits at
// once.
#ifndef KOVHOST_INTERRUPT_H
#define KOVHOST_INTERRUPT_H

namespace kovhost {

// Installs the SIGINT handler (without SA_RESTART, so that a blocking read
// of kovhost's own returns early).
void InstallInterruptHandler();

void RequestInterrupt();
bool InterruptRequested();
void ClearInterrupt();

// Marks a driver call that may take seconds (the FT-990's status download),
// so that Ctrl-C says what it waits for.
class LongDriverCall {
public:
    LongDriverCall();
    ~LongDriverCall();
    LongDriverCall(const LongDriverCall &) = delete;
    LongDriverCall &operator=(const LongDriverCall &) = delete;
};

// Sleeps, waking early when an interrupt is requested.
void InterruptibleSleep(int milliseconds);

} // namespace kovhost

#endif
