// What KOVQuerySMeter returns: the radio's meter byte (0..255) times
// SMETER_STEP, so 0 to about 200. A plain header, constants only, which
// the modules and the hosts read alike.
#ifndef KOV_INTERFACE_SMETER_READING_H
#define KOV_INTERFACE_SMETER_READING_H

// The reading for one step of the radio's meter byte.
constexpr double SMETER_STEP = 0.7843;

#endif
