// The rigctld commands, one row each: its names, the words it takes, the
// form of its reply, what it needs before it is answered, its handler and
// the list it answers "?" with. The line parser reads the rows' names and
// words at compile time (line_parser.cpp), so it links none of the
// handlers; the command handler runs a row's handler.
#ifndef KOVD_RIGCTLD_COMMAND_TABLE_H
#define KOVD_RIGCTLD_COMMAND_TABLE_H

#include <array>
#include <cstddef>
#include <string>

namespace kovd::rigctld {

class Exchange;

// The rows' names in code, in the rows' order (checked below).
enum class CommandId {
    GetFreq,
    SetFreq,
    GetMode,
    SetMode,
    GetVfo,
    SetVfo,
    GetSplitVfo,
    SetSplitVfo,
    GetSplitFreq,
    SetSplitFreq,
    GetSplitMode,
    SetSplitMode,
    GetSplitFreqMode,
    SetSplitFreqMode,
    GetPtt,
    SetPtt,
    GetLevel,
    SetLevel,
    GetFunc,
    SetFunc,
    GetParm,
    SetParm,
    GetRit,
    SetRit,
    GetXit,
    SetXit,
    GetTs,
    SetTs,
    GetMem,
    SetMem,
    SetBank,
    GetChannel,
    SetChannel,
    VfoOp,
    Scan,
    GetTrn,
    SetTrn,
    GetRptrShift,
    SetRptrShift,
    GetRptrOffs,
    SetRptrOffs,
    GetCtcssTone,
    SetCtcssTone,
    GetDcsCode,
    SetDcsCode,
    GetCtcssSql,
    SetCtcssSql,
    GetDcsSql,
    SetDcsSql,
    GetAnt,
    SetAnt,
    GetDcd,
    Reset,
    SendCmd,
    SendCmdRx,
    SendRaw,
    SendMorse,
    StopMorse,
    WaitMorse,
    SendVoiceMem,
    SendDtmf,
    RecvDtmf,
    Power2mW,
    MW2Power,
    Quit,
    ChkVfo,
    SetVfoOpt,
    DumpState,
    DumpCaps,
    DumpConf,
    GetPowerstat,
    SetPowerstat,
    GetLockMode,
    SetLockMode,
    GetVfoInfo,
    GetRigInfo,
    GetVfoList,
    GetModes,
    GetModeBandwidths,
    GetInfo,
    GetClock,
    SetClock,
    GetTwiddle,
    SetTwiddle,
    GetCache,
    SetCache,
    Uplink,
    GetSeparator,
    SetSeparator,
    Pause,
    Password,
    Halt,
    Refresh,
    ClientVersion,
    Test,
    HamlibVersion,
    GetGpio,
    SetGpio,
    StopVoiceMem,
    SetConf,
    GetConf,
};

// No command takes more words; as a command's most: the rest of the line
// (Morse, raw bytes).
constexpr int kMaxWords = 8;

// How a command's reply ends in the default form.
enum class ReplyForm {
    Values, // a read: its values alone ("RPRT n" only for an error)
    Status, // a set or an action: always "RPRT n", after what it lists
    Block,  // a block of its own in every form (the capabilities, ChkVFO)
};

// What a command needs before it can be answered.
enum class Needs {
    Nothing, // answered at once, whatever its words
    Bounds,  // what the record offers: known once the port is open
    Radio,   // the radio's values: known once the status is downloaded
};

using Handler = void (*)(Exchange &);
// The answer to "?" as the first word.
using Lister = std::string (*)(const Exchange &);

// The handlers, by family. Each ends its exchange exactly once.
// ---- The radio's values (radio_handlers.cpp) --------------------------------
void GetFreq(Exchange &x);
void SetFreq(Exchange &x);
void GetMode(Exchange &x);
void SetModeFromToken(Exchange &x);
void GetVfo(Exchange &x);
void SetVfo(Exchange &x);
void GetVfoInfo(Exchange &x);
void GetRigInfo(Exchange &x);
void GetLevel(Exchange &x);
void GetRit(Exchange &x);
void SetRit(Exchange &x);

// ---- PTT and split (transmit_handlers.cpp) ---------------------------------
void GetPtt(Exchange &x);
void SetPtt(Exchange &x);
void GetSplitVfo(Exchange &x);
void SetSplitVfo(Exchange &x);
void GetSplitFreq(Exchange &x);
void SetSplitFreq(Exchange &x);
void GetSplitMode(Exchange &x);
void SetSplitMode(Exchange &x);
void GetSplitFreqMode(Exchange &x);
void SetSplitFreqMode(Exchange &x);

// ---- Memory channels (memory_handlers.cpp) ----------------------------------
void GetMem(Exchange &x);
void SetMem(Exchange &x);
void GetChannel(Exchange &x);
void SetChannel(Exchange &x);
void VfoOp(Exchange &x);

// ---- Answered by the daemon itself (daemon_handlers.cpp) ---------------------
void Quit(Exchange &x);
void ChkVfo(Exchange &x);
void SendDumpState(Exchange &x);
void SendDumpCaps(Exchange &x);
void GetPowerstat(Exchange &x);
void GetLockMode(Exchange &x);
// Lock mode and VFO options: off is what we are, anything else we cannot do.
void AcceptOnlyOff(Exchange &x);
void GetInfo(Exchange &x);
void GetModes(Exchange &x);
void GetModeBandwidths(Exchange &x);
void GetVfoList(Exchange &x);
void GetTuningStep(Exchange &x);
void GetTwiddle(Exchange &x);
void GetSeparator(Exchange &x);
// kovd has no password: one offered is refused, not taken as checked.
void RefusePassword(Exchange &x);
// Hamlib 4.6's: the client's version (echoed), ours, and the settings a
// client may read (and set only to what they are).
void ClientVersion(Exchange &x);
void HamlibVersion(Exchange &x);
void GetConf(Exchange &x);
void SetConf(Exchange &x);
void RefreshRadio(Exchange &x);
// What neither radio can do through its driver, and what a client may not
// make kovd do (stop it, send raw bytes to the radio).
void NotAvailable(Exchange &x);
// Hamlib 4.5 itself answers transceive mode as deprecated.
void Deprecated(Exchange &x);

// ---- The answers to "?" ------------------------------------------------------
std::string ListModes(const Exchange &x);
std::string ListVfos(const Exchange &x);
std::string ListLevels(const Exchange &x);
std::string ListVfoOps(const Exchange &x);
// Functions, parameters, settable levels, scans: none through this link.
std::string ListNothing(const Exchange &x);

struct CommandRow {
    CommandId id;
    // One byte: a letter, a digit, '*' or '_', or one of the codes above
    // 0x7f that Hamlib gives some commands; 0: long form only.
    unsigned char shortName;
    const char *longName; // without the backslash
    int minWords;
    int maxWords; // kMaxWords: the rest of the line
    ReplyForm reply;
    Needs needs;
    Handler handle;
    Lister list; // null: "?" is refused
};

namespace rows {
constexpr ReplyForm kValues = ReplyForm::Values;
constexpr ReplyForm kStatus = ReplyForm::Status;
constexpr ReplyForm kBlock = ReplyForm::Block;
constexpr Needs kAlways = Needs::Nothing;
constexpr Needs kBounds = Needs::Bounds;
constexpr Needs kRadio = Needs::Radio;
constexpr int kRest = kMaxWords;
constexpr Lister kNoList = nullptr;
using Id = CommandId;

// Every command of Hamlib 4.6's rigctld, and ours (\refresh): Hamlib's
// words for each (rigctl's command list and the man pages of 4.5, and what
// 4.6's rigctld was seen to take), and its value, or -11 where neither
// radio can do it through its driver. A command of two short names has a
// row for each.
//  id, short name, long name, least and most words, reply, needs, handler, "?" list
inline constexpr CommandRow kAll[] = {
    {Id::GetFreq, 'f', "get_freq", 0, 0, kValues, kRadio, GetFreq, kNoList},
    {Id::SetFreq, 'F', "set_freq", 1, 1, kStatus, kRadio, SetFreq, kNoList},
    {Id::GetMode, 'm', "get_mode", 0, 0, kValues, kRadio, GetMode, kNoList},
    {Id::SetMode, 'M', "set_mode", 1, 2, kStatus, kRadio, SetModeFromToken, ListModes},
    {Id::GetVfo, 'v', "get_vfo", 0, 0, kValues, kRadio, GetVfo, kNoList},
    {Id::SetVfo, 'V', "set_vfo", 1, 1, kStatus, kRadio, SetVfo, ListVfos},
    {Id::GetSplitVfo, 's', "get_split_vfo", 0, 0, kValues, kRadio, GetSplitVfo, kNoList},
    {Id::SetSplitVfo, 'S', "set_split_vfo", 2, 2, kStatus, kRadio, SetSplitVfo, kNoList},
    {Id::GetSplitFreq, 'i', "get_split_freq", 0, 0, kValues, kRadio, GetSplitFreq, kNoList},
    {Id::SetSplitFreq, 'I', "set_split_freq", 1, 1, kStatus, kRadio, SetSplitFreq, kNoList},
    {Id::GetSplitMode, 'x', "get_split_mode", 0, 0, kValues, kRadio, GetSplitMode, kNoList},
    {Id::SetSplitMode, 'X', "set_split_mode", 1, 2, kStatus, kRadio, SetSplitMode, ListModes},
    {Id::GetSplitFreqMode, 'k', "get_split_freq_mode", 0, 0, kValues, kRadio, GetSplitFreqMode,
     kNoList},
    {Id::SetSplitFreqMode, 'K', "set_split_freq_mode", 2, 3, kStatus, kRadio, SetSplitFreqMode,
     kNoList},
    {Id::GetPtt, 't', "get_ptt", 0, 0, kValues, kAlways, GetPtt, kNoList},
    // A release is never refused for want of the radio's values.
    {Id::SetPtt, 'T', "set_ptt", 1, 1, kStatus, kAlways, SetPtt, kNoList},
    {Id::GetLevel, 'l', "get_level", 1, 1, kValues, kRadio, GetLevel, ListLevels},
    {Id::SetLevel, 'L', "set_level", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {Id::GetFunc, 'u', "get_func", 1, 1, kValues, kAlways, NotAvailable, ListNothing},
    {Id::SetFunc, 'U', "set_func", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {Id::GetParm, 'p', "get_parm", 1, 1, kValues, kAlways, NotAvailable, ListNothing},
    {Id::SetParm, 'P', "set_parm", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {Id::GetRit, 'j', "get_rit", 0, 0, kValues, kRadio, GetRit, kNoList},
    {Id::SetRit, 'J', "set_rit", 1, 1, kStatus, kRadio, SetRit, kNoList},
    {Id::GetXit, 'z', "get_xit", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetXit, 'Z', "set_xit", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetTs, 'n', "get_ts", 0, 0, kValues, kAlways, GetTuningStep, kNoList},
    {Id::SetTs, 'N', "set_ts", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetMem, 'e', "get_mem", 0, 0, kValues, kRadio, GetMem, kNoList},
    {Id::SetMem, 'E', "set_mem", 1, 1, kStatus, kRadio, SetMem, kNoList},
    {Id::SetBank, 'B', "set_bank", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetChannel, 'h', "get_channel", 1, 2, kValues, kRadio, GetChannel, kNoList},
    {Id::SetChannel, 'H', "set_channel", 1, 5, kStatus, kRadio, SetChannel, kNoList},
    {Id::VfoOp, 'G', "vfo_op", 1, 1, kStatus, kRadio, VfoOp, ListVfoOps},
    {Id::Scan, 'g', "scan", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {Id::GetTrn, 'a', "get_trn", 0, 0, kValues, kAlways, Deprecated, kNoList},
    {Id::SetTrn, 'A', "set_trn", 1, 1, kStatus, kAlways, Deprecated, kNoList},
    {Id::GetRptrShift, 'r', "get_rptr_shift", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetRptrShift, 'R', "set_rptr_shift", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetRptrOffs, 'o', "get_rptr_offs", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetRptrOffs, 'O', "set_rptr_offs", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetCtcssTone, 'c', "get_ctcss_tone", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetCtcssTone, 'C', "set_ctcss_tone", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetDcsCode, 'd', "get_dcs_code", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetDcsCode, 'D', "set_dcs_code", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetCtcssSql, 0x91, "get_ctcss_sql", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetCtcssSql, 0x90, "set_ctcss_sql", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetDcsSql, 0x93, "get_dcs_sql", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetDcsSql, 0x92, "set_dcs_sql", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetAnt, 'y', "get_ant", 0, 1, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetAnt, 'Y', "set_ant", 1, 2, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetDcd, 0x8b, "get_dcd", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::Reset, '*', "reset", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendCmd, 'w', "send_cmd", 1, kRest, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendCmdRx, 'W', "send_cmd_rx", 1, kRest, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendRaw, 0, "send_raw", 2, kRest, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendMorse, 'b', "send_morse", 1, kRest, kStatus, kAlways, NotAvailable, kNoList},
    {Id::StopMorse, 0, "stop_morse", 0, 0, kStatus, kAlways, NotAvailable, kNoList},
    {Id::WaitMorse, 0, "wait_morse", 0, 0, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendVoiceMem, 0, "send_voice_mem", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SendDtmf, 0x89, "send_dtmf", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::RecvDtmf, 0x8a, "recv_dtmf", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::Power2mW, '2', "power2mW", 3, 3, kValues, kAlways, NotAvailable, kNoList},
    {Id::MW2Power, '4', "mW2power", 3, 3, kValues, kAlways, NotAvailable, kNoList},
    {Id::Quit, 'q', "quit", 0, 0, kStatus, kAlways, Quit, kNoList},
    {Id::Quit, 'Q', "quit", 0, 0, kStatus, kAlways, Quit, kNoList},
    {Id::ChkVfo, 0, "chk_vfo", 0, 0, kBlock, kAlways, ChkVfo, kNoList},
    {Id::SetVfoOpt, 0, "set_vfo_opt", 1, 1, kStatus, kAlways, AcceptOnlyOff, kNoList},
    {Id::DumpState, 0, "dump_state", 0, 0, kBlock, kBounds, SendDumpState, kNoList},
    {Id::DumpCaps, '1', "dump_caps", 0, 0, kBlock, kBounds, SendDumpCaps, kNoList},
    {Id::DumpConf, '3', "dump_conf", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::GetPowerstat, 0x88, "get_powerstat", 0, 0, kValues, kAlways, GetPowerstat, kNoList},
    {Id::SetPowerstat, 0x87, "set_powerstat", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetLockMode, 0, "get_lock_mode", 0, 0, kValues, kAlways, GetLockMode, kNoList},
    {Id::SetLockMode, 0, "set_lock_mode", 1, 1, kStatus, kAlways, AcceptOnlyOff, kNoList},
    {Id::GetVfoInfo, 0xf3, "get_vfo_info", 0, 1, kValues, kRadio, GetVfoInfo, ListVfos},
    {Id::GetRigInfo, 0xf5, "get_rig_info", 0, 0, kValues, kRadio, GetRigInfo, kNoList},
    {Id::GetVfoList, 0xa6, "get_vfo_list", 0, 0, kValues, kBounds, GetVfoList, kNoList},
    {Id::GetModes, 0, "get_modes", 0, 0, kValues, kAlways, GetModes, kNoList},
    {Id::GetModeBandwidths, 0, "get_mode_bandwidths", 1, 1, kValues, kAlways, GetModeBandwidths,
     ListModes},
    {Id::GetInfo, '_', "get_info", 0, 0, kValues, kAlways, GetInfo, kNoList},
    {Id::GetClock, 0, "get_clock", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetClock, 0, "set_clock", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetTwiddle, 0, "get_twiddle", 0, 0, kValues, kAlways, GetTwiddle, kNoList},
    {Id::SetTwiddle, 0, "set_twiddle", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetCache, 0, "get_cache", 0, 0, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetCache, 0, "set_cache", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::Uplink, 0, "uplink", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::GetSeparator, 0, "get_separator", 0, 0, kValues, kAlways, GetSeparator, kNoList},
    {Id::SetSeparator, 0, "set_separator", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::Pause, 0, "pause", 1, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::Password, 0, "password", 1, 1, kStatus, kAlways, RefusePassword, kNoList},
    {Id::Halt, 0, "halt", 0, 0, kStatus, kAlways, NotAvailable, kNoList},
    {Id::Refresh, 0, "refresh", 0, 0, kStatus, kAlways, RefreshRadio, kNoList},
    {Id::ClientVersion, 0xa5, "client_version", 1, 1, kStatus, kAlways, ClientVersion, kNoList},
    {Id::Test, 0xa7, "test", 0, 1, kStatus, kAlways, NotAvailable, kNoList},
    {Id::HamlibVersion, 0xa8, "hamlib_version", 0, 0, kStatus, kAlways, HamlibVersion, kNoList},
    {Id::GetGpio, 0xa9, "get_gpio", 1, 1, kValues, kAlways, NotAvailable, kNoList},
    {Id::SetGpio, 0xaa, "set_gpio", 2, 2, kStatus, kAlways, NotAvailable, kNoList},
    {Id::StopVoiceMem, 0xab, "stop_voice_mem", 0, 0, kStatus, kAlways, NotAvailable, kNoList},
    {Id::SetConf, 0xac, "set_conf", 2, 2, kStatus, kAlways, SetConf, kNoList},
    {Id::GetConf, 0xad, "get_conf", 1, 1, kValues, kAlways, GetConf, kNoList},
};
} // namespace rows

inline constexpr auto &kCommandRows = rows::kAll;

// The rows are in CommandId's order, each id in one row or in rows side
// by side, none left out: a command's first row is found by its id.
constexpr bool RowsFollowTheIds() {
    int expected = 0;
    for (const CommandRow &row : kCommandRows) {
        const int id = static_cast<int>(row.id);
        if (id == expected)
            ++expected;
        else if (id != expected - 1)
            return false;
    }
    return true;
}
static_assert(RowsFollowTheIds(), "a row out of CommandId's order, or an id without its row");

constexpr std::array<unsigned char, std::size(kCommandRows)> FirstRows() {
    std::array<unsigned char, std::size(kCommandRows)> first{};
    for (size_t i = std::size(kCommandRows); i-- > 0;)
        first[static_cast<size_t>(kCommandRows[i].id)] = static_cast<unsigned char>(i);
    return first;
}

// The first row of the command.
inline const CommandRow &FindCommandRow(CommandId id) {
    static constexpr auto kFirst = FirstRows();
    return kCommandRows[kFirst[static_cast<size_t>(id)]];
}

} // namespace kovd::rigctld

#endif
