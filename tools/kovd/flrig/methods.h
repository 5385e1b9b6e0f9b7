// The handlers the method table's rows carry, by family: the radio's values
// (frequency, mode, bandwidth of the current VFO and of A and B, the VFO in
// use), the transmitter and the S-meter, and what kovd answers by itself.
#ifndef KOVD_FLRIG_METHODS_H
#define KOVD_FLRIG_METHODS_H

#include "tools/kovd/flrig/call.h"

namespace kovd::flrig {

// Which VFO a method names: the one in use, A or B. A is the VFO in use
// (the receive side) and B the split's transmit values, where kovd
// transmits while split is on: the current VFO's values until a client
// sets them.
enum class Side { Current, A, B };

// ---- The radio's values (radio_methods.cpp) ---------------------------------
void GetFrequency(Call &call, Side side);
void SetFrequencyOf(Call &call, Side side);
void GetModeOf(Call &call, Side side);
void SetModeOf(Call &call, Side side);
void GetBandwidth(Call &call, Side side);
void SetBandwidth(Call &call, Side side);
void GetBandwidths(Call &call);
void GetModeList(Call &call);
void GetSideband(Call &call);
void GetAB(Call &call);
void SetAB(Call &call);

// ---- Transmitter, S-meter and what kovd says itself (station_methods.cpp) ----
void GetPtt(Call &call);
void SetPttOf(Call &call);
void GetSplit(Call &call);
void SetSplitOf(Call &call);
// The S-meter read from the radio: on flrig's scale, in dBm, in S units.
enum class MeterUnit { FlrigScale, Dbm, SUnits };
void GetSMeter(Call &call, MeterUnit unit);
void GetVersion(Call &call);
void GetXcvr(Call &call);
void GetInfo(Call &call);
// A meter or control this radio does not have through its driver: "0" or 0.
void AnswerZeroText(Call &call);
void AnswerZero(Call &call);
void AnswerOne(Call &call);
// What neither radio can do through its driver, or a client may not make
// kovd do.
void CannotDo(Call &call);

} // namespace kovd::flrig

#endif
