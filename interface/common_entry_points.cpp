// Entry points that behave the same in both modules and do no radio work.
#include "interface/driver_state.h"
#include "interface/kov_driver.h"

uint32_t LastError;

extern "C" {

uint32_t KOVGetLastError(void) { return LastError; }

// Kept for the host's calling sequence; these have no action in either module.
uint32_t KOVSetStatus(void) { return 0; }
uint32_t KOVSetTimer(void) { return 0; }
uint32_t KOVQueryTimer(void) { return 0; }

} // extern "C"
