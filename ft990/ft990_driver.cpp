// Placeholder radio half; replaced by the full driver.
#include "interface/kov_driver.h"
#include "link/cat_link.h"

extern "C" {

uint32_t KOVOpen(uint32_t *handle, uint8_t port, void *record) {
    return OpenCatPort(handle, port, record, KOV_FT990_RECORD_SIZE) ? 1 : 0;
}
uint32_t KOVClose(uint32_t handle) { return CloseCatPort(handle); }
uint32_t KOVQueryStatus(uint32_t, uint8_t *, void *) { return 1; }
uint32_t KOVQueryData(uint32_t, uint8_t, void *) { return 1; }
uint32_t KOVSetData(uint32_t, uint8_t, const void *) { return 1; }
uint32_t KOVQueryMemory(uint32_t, uint32_t, void *) { return 0; }
uint32_t KOVSetMemory(uint32_t, uint32_t, const void *) { return 0; }
float KOVQuerySMeter(uint32_t) { return 0.0f; }

} // extern "C"
