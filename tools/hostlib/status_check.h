// Whether an FT-990 status download is believable: a garbled or shifted
// download decodes to values no radio shows, and must not be served as the
// radio's state.
#ifndef KOV_HOSTLIB_STATUS_CHECK_H
#define KOV_HOSTLIB_STATUS_CHECK_H

#include <string>

#include "interface/kov_driver.h"

namespace hostlib {

// True when the frequency lies within the record's own Low..High, the
// mode, filter and VFO choices within their counts and the clarifier within
// its bounds. Otherwise false, and *why lists every value out of place.
bool PlausibleFt990Record(const Ft990TransceiverRecord &record, std::string *why);

} // namespace hostlib

#endif
