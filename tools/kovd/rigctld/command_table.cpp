/*
 * Ties each command id to what must be known before it is answered, to the handler that answers it
 * and, for some, to a function that lists its tokens. CommandHandler reads a row in that light: a
 * "?" goes to the lister first, then the need decides whether to wait, then the handler runs. So
 * "?" to SetMode lists the modes even while the radio is still being opened, though its row is
 * kRadio. A null lister gives "?" no such special treatment. Several ids may share one handler, as
 * the NotAvailable rows do, and the table holds no state that changes.
 */
#include "tools/kovd/rigctld/command_table.h"

#include "tools/kovd/rigctld/handlers.h"

namespace kovd::rigctld {
namespace {

// The handler runs at once, with no wait and no look at the link, so it can't take the radio's
// values for granted. Moving SetPtt from here to kRadio would put a release behind the wait for
// the first open and the kIoError answer.
constexpr Needs kAlways = Needs::Nothing;
// Waits for haveBounds, but also goes on when the first open has ended, the link is closed or
// kFirstOpenWait is over. The link is not checked afterwards, so these handlers can run with the
// bounds still unknown.
constexpr Needs kBounds = Needs::Bounds;
// Waits for the record under the same limits as kBounds, then requires one that isn't stale;
// otherwise the client gets kIoError and the handler doesn't run. With haveRecord and valuesStale
// both true, the condition waited for is met, yet the answer is still kIoError.
constexpr Needs kRadio = Needs::Radio;

// Every command of Hamlib 4.6's rigctld has a row: its value, or -11 where
// neither radio can do it through its driver.
constexpr CommandRow kRows[] = {
    // Answered without the radio (the capability block and the VFO list
    // from what the record offers).
    {CommandId::Quit, kAlways, Quit, nullptr},
    {CommandId::ChkVfo, kAlways, ChkVfo, nullptr},
    {CommandId::DumpState, kBounds, SendDumpState, nullptr},
    {CommandId::DumpCaps, kBounds, SendDumpCaps, nullptr},
    {CommandId::GetPowerstat, kAlways, GetPowerstat, nullptr},
    {CommandId::GetLockMode, kAlways, GetLockMode, nullptr},
    {CommandId::SetLockMode, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::SetVfoOpt, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::GetInfo, kAlways, GetInfo, nullptr},
    {CommandId::GetModes, kAlways, GetModes, nullptr},
    {CommandId::GetModeBandwidths, kAlways, GetModeBandwidths, ListModes},
    {CommandId::GetVfoList, kBounds, GetVfoList, nullptr},
    {CommandId::GetTs, kAlways, GetTuningStep, nullptr},
    {CommandId::GetPtt, kAlways, GetPtt, nullptr},
    // A release is never refused for want of the radio's values.
    {CommandId::SetPtt, kAlways, SetPtt, nullptr},
    {CommandId::GetTwiddle, kAlways, GetTwiddle, nullptr},
    {CommandId::GetSeparator, kAlways, GetSeparator, nullptr},
    {CommandId::Password, kAlways, RefusePassword, nullptr},
    {CommandId::ClientVersion, kAlways, ClientVersion, nullptr},
    {CommandId::HamlibVersion, kAlways, HamlibVersion, nullptr},
    {CommandId::GetConf, kAlways, GetConf, nullptr},
    {CommandId::SetConf, kAlways, SetConf, nullptr},
    {CommandId::Refresh, kAlways, RefreshRadio, nullptr},
    {CommandId::GetTrn, kAlways, Deprecated, nullptr},
    {CommandId::SetTrn, kAlways, Deprecated, nullptr},
    // Not through this link.
    {CommandId::SetPowerstat, kAlways, NotAvailable, nullptr},
    {CommandId::SetLevel, kAlways, NotAvailable, ListNothing},
    {CommandId::GetFunc, kAlways, NotAvailable, ListNothing},
    {CommandId::SetFunc, kAlways, NotAvailable, ListNothing},
    {CommandId::GetParm, kAlways, NotAvailable, ListNothing},
    {CommandId::SetParm, kAlways, NotAvailable, ListNothing},
    {CommandId::Scan, kAlways, NotAvailable, ListNothing},
    {CommandId::GetXit, kAlways, NotAvailable, nullptr},
    {CommandId::SetXit, kAlways, NotAvailable, nullptr},
    {CommandId::SetTs, kAlways, NotAvailable, nullptr},
    {CommandId::SetBank, kAlways, NotAvailable, nullptr},
    {CommandId::GetRptrShift, kAlways, NotAvailable, nullptr},
    {CommandId::SetRptrShift, kAlways, NotAvailable, nullptr},
    {CommandId::GetRptrOffs, kAlways, NotAvailable, nullptr},
    {CommandId::SetRptrOffs, kAlways, NotAvailable, nullptr},
    {CommandId::GetCtcssTone, kAlways, NotAvailable, nullptr},
    {CommandId::SetCtcssTone, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcsCode, kAlways, NotAvailable, nullptr},
    {CommandId::SetDcsCode, kAlways, NotAvailable, nullptr},
    {CommandId::GetCtcssSql, kAlways, NotAvailable, nullptr},
    {CommandId::SetCtcssSql, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcsSql, kAlways, NotAvailable, nullptr},
    {CommandId::SetDcsSql, kAlways, NotAvailable, nullptr},
    {CommandId::GetAnt, kAlways, NotAvailable, nullptr},
    {CommandId::SetAnt, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcd, kAlways, NotAvailable, nullptr},
    {CommandId::Reset, kAlways, NotAvailable, nullptr},
    {CommandId::SendCmd, kAlways, NotAvailable, nullptr},
    {CommandId::SendCmdRx, kAlways, NotAvailable, nullptr},
    {CommandId::SendRaw, kAlways, NotAvailable, nullptr},
    {CommandId::SendMorse, kAlways, NotAvailable, nullptr},
    {CommandId::StopMorse, kAlways, NotAvailable, nullptr},
    {CommandId::WaitMorse, kAlways, NotAvailable, nullptr},
    {CommandId::SendVoiceMem, kAlways, NotAvailable, nullptr},
    {CommandId::SendDtmf, kAlways, NotAvailable, nullptr},
    {CommandId::RecvDtmf, kAlways, NotAvailable, nullptr},
    {CommandId::Power2mW, kAlways, NotAvailable, nullptr},
    {CommandId::MW2Power, kAlways, NotAvailable, nullptr},
    {CommandId::DumpConf, kAlways, NotAvailable, nullptr},
    {CommandId::GetClock, kAlways, NotAvailable, nullptr},
    {CommandId::SetClock, kAlways, NotAvailable, nullptr},
    {CommandId::SetTwiddle, kAlways, NotAvailable, nullptr},
    {CommandId::GetCache, kAlways, NotAvailable, nullptr},
    {CommandId::SetCache, kAlways, NotAvailable, nullptr},
    {CommandId::Uplink, kAlways, NotAvailable, nullptr},
    {CommandId::SetSeparator, kAlways, NotAvailable, nullptr},
    {CommandId::Pause, kAlways, NotAvailable, nullptr},
    {CommandId::Halt, kAlways, NotAvailable, nullptr},
    {CommandId::GetGpio, kAlways, NotAvailable, nullptr},
    {CommandId::SetGpio, kAlways, NotAvailable, nullptr},
    {CommandId::StopVoiceMem, kAlways, NotAvailable, nullptr},
    {CommandId::Test, kAlways, NotAvailable, nullptr},
    // The radio's values.
    {CommandId::GetFreq, kRadio, GetFreq, nullptr},
    {CommandId::SetFreq, kRadio, SetFreq, nullptr},
    {CommandId::GetMode, kRadio, GetMode, nullptr},
    {CommandId::SetMode, kRadio, SetModeFromToken, ListModes},
    {CommandId::GetVfo, kRadio, GetVfo, nullptr},
    {CommandId::SetVfo, kRadio, SetVfo, ListVfos},
    {CommandId::GetVfoInfo, kRadio, GetVfoInfo, ListVfos},
    {CommandId::GetRigInfo, kRadio, GetRigInfo, nullptr},
    {CommandId::GetSplitVfo, kRadio, GetSplitVfo, nullptr},
    {CommandId::SetSplitVfo, kRadio, SetSplitVfo, nullptr},
    {CommandId::GetSplitFreq, kRadio, GetSplitFreq, nullptr},
    {CommandId::GetSplitMode, kRadio, GetSplitMode, nullptr},
    {CommandId::GetSplitFreqMode, kRadio, GetSplitFreqMode, nullptr},
    {CommandId::SetSplitFreq, kRadio, SetSplitFreq, nullptr},
    {CommandId::SetSplitMode, kRadio, SetSplitMode, ListModes},
    {CommandId::SetSplitFreqMode, kRadio, SetSplitFreqMode, nullptr},
    {CommandId::GetLevel, kRadio, GetLevel, ListLevels},
    {CommandId::GetRit, kRadio, GetRit, nullptr},
    {CommandId::SetRit, kRadio, SetRit, nullptr},
    {CommandId::GetMem, kRadio, GetMem, nullptr},
    {CommandId::SetMem, kRadio, SetMem, nullptr},
    {CommandId::GetChannel, kRadio, GetChannel, nullptr},
    {CommandId::SetChannel, kRadio, SetChannel, nullptr},
    {CommandId::VfoOp, kRadio, VfoOp, ListVfoOps},
};

} // namespace

// Compares ids from the top and stops at the first match, so the rows can be grouped by need
// instead of following the enum: GetFreq is the first enumerator, but its row stands after the
// NotAvailable group. Were an id entered twice, the later row would have no effect. The result
// points into a constant table that lives as long as the program; the caller doesn't own it and
// may keep it across a wait for the radio.
const CommandRow *FindCommandRow(CommandId id) {
    // The loop variable has to be a reference: its address is returned, and that of a copy would
    // dangle once the function ends.
    for (const CommandRow &row : kRows)
        if (row.id == id) return &row;
    // Reached only after the last row, VfoOp, has failed to match too: null means that the table
    // has no row for this id.
    return nullptr;
}

} // namespace kovd::rigctld
