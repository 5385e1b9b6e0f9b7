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

// Every command of Hamlib 4.6's rigctld, and ours (\refresh): Hamlib's
// words for each (rigctl's command list and the man pages of 4.5, and what
// 4.6's rigctld was seen to take), and its value, or -11 where neither
// radio can do it through its driver. A command of two short names has a
// row for each.
//  id, short name, long name, least and most words, reply, needs, handler, "?" list
// clang-format off
inline constexpr CommandRow kAll[] = {
    {CommandId::GetFreq, 'f', "get_freq", 0, 0, kValues, kRadio, GetFreq, nullptr},
    {CommandId::SetFreq, 'F', "set_freq", 1, 1, kStatus, kRadio, SetFreq, nullptr},
    {CommandId::GetMode, 'm', "get_mode", 0, 0, kValues, kRadio, GetMode, nullptr},
    {CommandId::SetMode, 'M', "set_mode", 1, 2, kStatus, kRadio, SetModeFromToken, ListModes},
    {CommandId::GetVfo, 'v', "get_vfo", 0, 0, kValues, kRadio, GetVfo, nullptr},
    {CommandId::SetVfo, 'V', "set_vfo", 1, 1, kStatus, kRadio, SetVfo, ListVfos},
    {CommandId::GetSplitVfo, 's', "get_split_vfo", 0, 0, kValues, kRadio, GetSplitVfo, nullptr},
    {CommandId::SetSplitVfo, 'S', "set_split_vfo", 2, 2, kStatus, kRadio, SetSplitVfo, nullptr},
    {CommandId::GetSplitFreq, 'i', "get_split_freq", 0, 0, kValues, kRadio, GetSplitFreq, nullptr},
    {CommandId::SetSplitFreq, 'I', "set_split_freq", 1, 1, kStatus, kRadio, SetSplitFreq, nullptr},
    {CommandId::GetSplitMode, 'x', "get_split_mode", 0, 0, kValues, kRadio, GetSplitMode, nullptr},
    {CommandId::SetSplitMode, 'X', "set_split_mode", 1, 2, kStatus, kRadio, SetSplitMode, ListModes},
    {CommandId::GetSplitFreqMode, 'k', "get_split_freq_mode", 0, 0, kValues, kRadio, GetSplitFreqMode, nullptr},
    {CommandId::SetSplitFreqMode, 'K', "set_split_freq_mode", 2, 3, kStatus, kRadio, SetSplitFreqMode, nullptr},
    {CommandId::GetPtt, 't', "get_ptt", 0, 0, kValues, kAlways, GetPtt, nullptr},
    // A release is never refused for want of the radio's values.
    {CommandId::SetPtt, 'T', "set_ptt", 1, 1, kStatus, kAlways, SetPtt, nullptr},
    {CommandId::GetLevel, 'l', "get_level", 1, 1, kValues, kRadio, GetLevel, ListLevels},
    {CommandId::SetLevel, 'L', "set_level", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {CommandId::GetFunc, 'u', "get_func", 1, 1, kValues, kAlways, NotAvailable, ListNothing},
    {CommandId::SetFunc, 'U', "set_func", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {CommandId::GetParm, 'p', "get_parm", 1, 1, kValues, kAlways, NotAvailable, ListNothing},
    {CommandId::SetParm, 'P', "set_parm", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {CommandId::GetRit, 'j', "get_rit", 0, 0, kValues, kRadio, GetRit, nullptr},
    {CommandId::SetRit, 'J', "set_rit", 1, 1, kStatus, kRadio, SetRit, nullptr},
    {CommandId::GetXit, 'z', "get_xit", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetXit, 'Z', "set_xit", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetTs, 'n', "get_ts", 0, 0, kValues, kAlways, GetTuningStep, nullptr},
    {CommandId::SetTs, 'N', "set_ts", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetMem, 'e', "get_mem", 0, 0, kValues, kRadio, GetMem, nullptr},
    {CommandId::SetMem, 'E', "set_mem", 1, 1, kStatus, kRadio, SetMem, nullptr},
    {CommandId::SetBank, 'B', "set_bank", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetChannel, 'h', "get_channel", 1, 2, kValues, kRadio, GetChannel, nullptr},
    {CommandId::SetChannel, 'H', "set_channel", 1, 5, kStatus, kRadio, SetChannel, nullptr},
    {CommandId::VfoOp, 'G', "vfo_op", 1, 1, kStatus, kRadio, VfoOp, ListVfoOps},
    {CommandId::Scan, 'g', "scan", 1, 2, kStatus, kAlways, NotAvailable, ListNothing},
    {CommandId::GetTrn, 'a', "get_trn", 0, 0, kValues, kAlways, Deprecated, nullptr},
    {CommandId::SetTrn, 'A', "set_trn", 1, 1, kStatus, kAlways, Deprecated, nullptr},
    {CommandId::GetRptrShift, 'r', "get_rptr_shift", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetRptrShift, 'R', "set_rptr_shift", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetRptrOffs, 'o', "get_rptr_offs", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetRptrOffs, 'O', "set_rptr_offs", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetCtcssTone, 'c', "get_ctcss_tone", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetCtcssTone, 'C', "set_ctcss_tone", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcsCode, 'd', "get_dcs_code", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetDcsCode, 'D', "set_dcs_code", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetCtcssSql, 0x91, "get_ctcss_sql", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetCtcssSql, 0x90, "set_ctcss_sql", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcsSql, 0x93, "get_dcs_sql", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetDcsSql, 0x92, "set_dcs_sql", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetAnt, 'y', "get_ant", 0, 1, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetAnt, 'Y', "set_ant", 1, 2, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetDcd, 0x8b, "get_dcd", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::Reset, '*', "reset", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendCmd, 'w', "send_cmd", 1, kRest, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendCmdRx, 'W', "send_cmd_rx", 1, kRest, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendRaw, 0, "send_raw", 2, kRest, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendMorse, 'b', "send_morse", 1, kRest, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::StopMorse, 0, "stop_morse", 0, 0, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::WaitMorse, 0, "wait_morse", 0, 0, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendVoiceMem, 0, "send_voice_mem", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SendDtmf, 0x89, "send_dtmf", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::RecvDtmf, 0x8a, "recv_dtmf", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::Power2mW, '2', "power2mW", 3, 3, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::MW2Power, '4', "mW2power", 3, 3, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::Quit, 'q', "quit", 0, 0, kStatus, kAlways, Quit, nullptr},
    {CommandId::Quit, 'Q', "quit", 0, 0, kStatus, kAlways, Quit, nullptr},
    {CommandId::ChkVfo, 0, "chk_vfo", 0, 0, kBlock, kAlways, ChkVfo, nullptr},
    {CommandId::SetVfoOpt, 0, "set_vfo_opt", 1, 1, kStatus, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::DumpState, 0, "dump_state", 0, 0, kBlock, kBounds, SendDumpState, nullptr},
    {CommandId::DumpCaps, '1', "dump_caps", 0, 0, kBlock, kBounds, SendDumpCaps, nullptr},
    {CommandId::DumpConf, '3', "dump_conf", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::GetPowerstat, 0x88, "get_powerstat", 0, 0, kValues, kAlways, GetPowerstat, nullptr},
    {CommandId::SetPowerstat, 0x87, "set_powerstat", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetLockMode, 0, "get_lock_mode", 0, 0, kValues, kAlways, GetLockMode, nullptr},
    {CommandId::SetLockMode, 0, "set_lock_mode", 1, 1, kStatus, kAlways, AcceptOnlyOff, nullptr},
    {CommandId::GetVfoInfo, 0xf3, "get_vfo_info", 0, 1, kValues, kRadio, GetVfoInfo, ListVfos},
    {CommandId::GetRigInfo, 0xf5, "get_rig_info", 0, 0, kValues, kRadio, GetRigInfo, nullptr},
    {CommandId::GetVfoList, 0xa6, "get_vfo_list", 0, 0, kValues, kBounds, GetVfoList, nullptr},
    {CommandId::GetModes, 0, "get_modes", 0, 0, kValues, kAlways, GetModes, nullptr},
    {CommandId::GetModeBandwidths, 0, "get_mode_bandwidths", 1, 1, kValues, kAlways, GetModeBandwidths, ListModes},
    {CommandId::GetInfo, '_', "get_info", 0, 0, kValues, kAlways, GetInfo, nullptr},
    {CommandId::GetClock, 0, "get_clock", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetClock, 0, "set_clock", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetTwiddle, 0, "get_twiddle", 0, 0, kValues, kAlways, GetTwiddle, nullptr},
    {CommandId::SetTwiddle, 0, "set_twiddle", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetCache, 0, "get_cache", 0, 0, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetCache, 0, "set_cache", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::Uplink, 0, "uplink", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::GetSeparator, 0, "get_separator", 0, 0, kValues, kAlways, GetSeparator, nullptr},
    {CommandId::SetSeparator, 0, "set_separator", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::Pause, 0, "pause", 1, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::Password, 0, "password", 1, 1, kStatus, kAlways, RefusePassword, nullptr},
    {CommandId::Halt, 0, "halt", 0, 0, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::Refresh, 0, "refresh", 0, 0, kStatus, kAlways, RefreshRadio, nullptr},
    {CommandId::ClientVersion, 0xa5, "client_version", 1, 1, kStatus, kAlways, ClientVersion, nullptr},
    {CommandId::Test, 0xa7, "test", 0, 1, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::HamlibVersion, 0xa8, "hamlib_version", 0, 0, kStatus, kAlways, HamlibVersion, nullptr},
    {CommandId::GetGpio, 0xa9, "get_gpio", 1, 1, kValues, kAlways, NotAvailable, nullptr},
    {CommandId::SetGpio, 0xaa, "set_gpio", 2, 2, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::StopVoiceMem, 0xab, "stop_voice_mem", 0, 0, kStatus, kAlways, NotAvailable, nullptr},
    {CommandId::SetConf, 0xac, "set_conf", 2, 2, kStatus, kAlways, SetConf, nullptr},
    {CommandId::GetConf, 0xad, "get_conf", 1, 1, kValues, kAlways, GetConf, nullptr},
};
// clang-format on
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
