// The core's state of an FT-990 and an FT-736R as kovd holds it once the
// radio is ready, for the panel's pure tests (the request's command, the
// JSON, the memory file): VFO A on 14.074 MHz USB, VFO B on 7.040 MHz CW
// with its clarifier at -120 Hz and switch A on, channels 0 and 1 stored.
#ifndef KOV_TESTS_KOVD_HTTP_RADIO_STATES_H
#define KOV_TESTS_KOVD_HTTP_RADIO_STATES_H

#include "tools/kovd/radio_state.h"

namespace kovd::http::testing {

RadioState Ft990State();
RadioState Ft736State();

} // namespace kovd::http::testing

#endif
