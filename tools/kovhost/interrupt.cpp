/*
 * Turns Ctrl-C into a flag that running commands poll, so that they stop between steps. While a
 * LongDriverCall object is alive the handler also prints a notice, or quits the process if the
 * flag was already set. The flag stays up until ClearInterrupt, which has to run before the next
 * command or its polling loops would end at once.
 */
#include "tools/kovhost/interrupt.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace kovhost {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_inLongCall = 0;

// Only async-signal-safe calls here: write and _exit.
void Say(const char *text, size_t length) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

template <size_t N> void Say(const char (&text)[N]) { Say(text, N - 1); }

void OnInterrupt(int) {
    if (g_inLongCall != 0) {
        if (g_interrupted != 0) {
            Say("\nkovhost: quitting at once\n");
            _exit(130);
        }
        Say("\nkovhost: Ctrl-C: waiting for the driver call to return (Ctrl-C again quits at "
            "once)\n");
    }
    g_interrupted = 1;
}

} // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void RequestInterrupt() { g_interrupted = 1; }
bool InterruptRequested() { return g_interrupted != 0; }
void ClearInterrupt() { g_interrupted = 0; }

LongDriverCall::LongDriverCall() { g_inLongCall = 1; }
LongDriverCall::~LongDriverCall() { g_inLongCall = 0; }

void InterruptibleSleep(int milliseconds) {
    // A 120 ms sleep runs as 50, 50 and 20, so a Ctrl-C that slips in just before nanosleep waits
    // for one slice at most.
    constexpr int kSliceMs = 50;
    while (milliseconds > 0 && !InterruptRequested()) {
        const int slice = std::min(milliseconds, kSliceMs);
        timespec wait{0, static_cast<long>(slice) * 1000000L};
        // nanosleep writes the time left back into wait, so after another signal only the rest of
        // the slice is slept.
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR && !InterruptRequested()) {
        }
        milliseconds -= slice;
    }
}

} // namespace kovhost
