#include "tools/kovd/rigctld/line_parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace kovd::rigctld {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any punctuation but the backslash of long names, '?' (a query), '_'
// (get_info) and '#' (a comment in Hamlib's command files). '*' before a
// space, or alone, is the reset command itself.
bool IsSeparatorAt(std::string_view line) {
    const unsigned char c = static_cast<unsigned char>(line.front());
    if (std::ispunct(c) == 0 || c == '\\' || c == '?' || c == '_' || c == '#') return false;
    return c != '*' || (line.size() > 1 && !IsSpace(line[1]));
}

// Hamlib's words for each: rigctl's command list and the man pages (4.5),
// and what 4.6's rigctld was seen to take.
constexpr CommandInfo kCommands[] = {
    {CommandId::GetFreq, 'f', "get_freq", 0, 0},
    {CommandId::SetFreq, 'F', "set_freq", 1, 1},
    {CommandId::GetMode, 'm', "get_mode", 0, 0},
    {CommandId::SetMode, 'M', "set_mode", 1, 2},
    {CommandId::GetVfo, 'v', "get_vfo", 0, 0},
    {CommandId::SetVfo, 'V', "set_vfo", 1, 1},
    {CommandId::GetSplitVfo, 's', "get_split_vfo", 0, 0},
    {CommandId::SetSplitVfo, 'S', "set_split_vfo", 2, 2},
    {CommandId::GetSplitFreq, 'i', "get_split_freq", 0, 0},
    {CommandId::SetSplitFreq, 'I', "set_split_freq", 1, 1},
    {CommandId::GetSplitMode, 'x', "get_split_mode", 0, 0},
    {CommandId::SetSplitMode, 'X', "set_split_mode", 1, 2},
    {CommandId::GetSplitFreqMode, 'k', "get_split_freq_mode", 0, 0},
    {CommandId::SetSplitFreqMode, 'K', "set_split_freq_mode", 2, 3},
    {CommandId::GetPtt, 't', "get_ptt", 0, 0},
    {CommandId::SetPtt, 'T', "set_ptt", 1, 1},
    {CommandId::GetLevel, 'l', "get_level", 1, 1},
    {CommandId::SetLevel, 'L', "set_level", 1, 2},
    {CommandId::GetFunc, 'u', "get_func", 1, 1},
    {CommandId::SetFunc, 'U', "set_func", 1, 2},
    {CommandId::GetParm, 'p', "get_parm", 1, 1},
    {CommandId::SetParm, 'P', "set_parm", 1, 2},
    {CommandId::GetRit, 'j', "get_rit", 0, 0},
    {CommandId::SetRit, 'J', "set_rit", 1, 1},
    {CommandId::GetXit, 'z', "get_xit", 0, 0},
    {CommandId::SetXit, 'Z', "set_xit", 1, 1},
    {CommandId::GetTs, 'n', "get_ts", 0, 0},
    {CommandId::SetTs, 'N', "set_ts", 1, 1},
    {CommandId::GetMem, 'e', "get_mem", 0, 0},
    {CommandId::SetMem, 'E', "set_mem", 1, 1},
    {CommandId::SetBank, 'B', "set_bank", 1, 1},
    {CommandId::GetChannel, 'h', "get_channel", 1, 2},
    {CommandId::SetChannel, 'H', "set_channel", 1, 5},
    {CommandId::VfoOp, 'G', "vfo_op", 1, 1},
    {CommandId::Scan, 'g', "scan", 1, 2},
    {CommandId::GetTrn, 'a', "get_trn", 0, 0},
    {CommandId::SetTrn, 'A', "set_trn", 1, 1},
    {CommandId::GetRptrShift, 'r', "get_rptr_shift", 0, 0},
    {CommandId::SetRptrShift, 'R', "set_rptr_shift", 1, 1},
    {CommandId::GetRptrOffs, 'o', "get_rptr_offs", 0, 0},
    {CommandId::SetRptrOffs, 'O', "set_rptr_offs", 1, 1},
    {CommandId::GetCtcssTone, 'c', "get_ctcss_tone", 0, 0},
    {CommandId::SetCtcssTone, 'C', "set_ctcss_tone", 1, 1},
    {CommandId::GetDcsCode, 'd', "get_dcs_code", 0, 0},
    {CommandId::SetDcsCode, 'D', "set_dcs_code", 1, 1},
    {CommandId::GetCtcssSql, 0x91, "get_ctcss_sql", 0, 0},
    {CommandId::SetCtcssSql, 0x90, "set_ctcss_sql", 1, 1},
    {CommandId::GetDcsSql, 0x93, "get_dcs_sql", 0, 0},
    {CommandId::SetDcsSql, 0x92, "set_dcs_sql", 1, 1},
    {CommandId::GetAnt, 'y', "get_ant", 0, 1},
    {CommandId::SetAnt, 'Y', "set_ant", 1, 2},
    {CommandId::GetDcd, 0x8b, "get_dcd", 0, 0},
    {CommandId::Reset, '*', "reset", 1, 1},
    {CommandId::SendCmd, 'w', "send_cmd", 1, kMaxWords},
    {CommandId::SendCmdRx, 'W', "send_cmd_rx", 1, kMaxWords},
    {CommandId::SendRaw, 0, "send_raw", 2, kMaxWords},
    {CommandId::SendMorse, 'b', "send_morse", 1, kMaxWords},
    {CommandId::StopMorse, 0, "stop_morse", 0, 0},
    {CommandId::WaitMorse, 0, "wait_morse", 0, 0},
    {CommandId::SendVoiceMem, 0, "send_voice_mem", 1, 1},
    {CommandId::SendDtmf, 0x89, "send_dtmf", 1, 1},
    {CommandId::RecvDtmf, 0x8a, "recv_dtmf", 0, 0},
    {CommandId::Power2mW, '2', "power2mW", 3, 3},
    {CommandId::MW2Power, '4', "mW2power", 3, 3},
    {CommandId::Quit, 'q', "quit", 0, 0},
    {CommandId::Quit, 'Q', "quit", 0, 0},
    {CommandId::ChkVfo, 0, "chk_vfo", 0, 0},
    {CommandId::SetVfoOpt, 0, "set_vfo_opt", 1, 1},
    {CommandId::DumpState, 0, "dump_state", 0, 0},
    {CommandId::DumpCaps, '1', "dump_caps", 0, 0},
    {CommandId::DumpConf, '3', "dump_conf", 0, 0},
    {CommandId::GetPowerstat, 0x88, "get_powerstat", 0, 0},
    {CommandId::SetPowerstat, 0x87, "set_powerstat", 1, 1},
    {CommandId::GetLockMode, 0, "get_lock_mode", 0, 0},
    {CommandId::SetLockMode, 0, "set_lock_mode", 1, 1},
    {CommandId::GetVfoInfo, 0xf3, "get_vfo_info", 0, 1},
    {CommandId::GetRigInfo, 0xf5, "get_rig_info", 0, 0},
    {CommandId::GetVfoList, 0xa6, "get_vfo_list", 0, 0},
    {CommandId::GetModes, 0, "get_modes", 0, 0},
    {CommandId::GetModeBandwidths, 0, "get_mode_bandwidths", 1, 1},
    {CommandId::GetInfo, '_', "get_info", 0, 0},
    {CommandId::GetClock, 0, "get_clock", 0, 0},
    {CommandId::SetClock, 0, "set_clock", 1, 1},
    {CommandId::GetTwiddle, 0, "get_twiddle", 0, 0},
    {CommandId::SetTwiddle, 0, "set_twiddle", 1, 1},
    {CommandId::GetCache, 0, "get_cache", 0, 0},
    {CommandId::SetCache, 0, "set_cache", 1, 1},
    {CommandId::Uplink, 0, "uplink", 1, 1},
    {CommandId::GetSeparator, 0, "get_separator", 0, 0},
    {CommandId::SetSeparator, 0, "set_separator", 1, 1},
    {CommandId::Pause, 0, "pause", 1, 1},
    {CommandId::Password, 0, "password", 1, 1},
    {CommandId::Halt, 0, "halt", 0, 0},
    {CommandId::Refresh, 0, "refresh", 0, 0},
    {CommandId::ClientVersion, 0xa5, "client_version", 1, 1},
    {CommandId::Test, 0xa7, "test", 0, 1},
    {CommandId::HamlibVersion, 0xa8, "hamlib_version", 0, 0},
    {CommandId::GetGpio, 0xa9, "get_gpio", 1, 1},
    {CommandId::SetGpio, 0xaa, "set_gpio", 2, 2},
    {CommandId::StopVoiceMem, 0xab, "stop_voice_mem", 0, 0},
    {CommandId::SetConf, 0xac, "set_conf", 2, 2},
    {CommandId::GetConf, 0xad, "get_conf", 1, 1},
};

// The row of CommandTable() (whose rows clients of the parser compare).
const CommandInfo *FindCommand(std::string_view name) {
    for (const CommandInfo &candidate : CommandTable()) {
        const bool match = name.size() > 1 && name[0] == '\\'
                               ? name.substr(1) == candidate.longName
                               : name.size() == 1 && candidate.shortName != 0 &&
                                     candidate.shortName == static_cast<unsigned char>(name[0]);
        if (match) return &candidate;
    }
    return nullptr;
}

// Reads the commands of a line in turn.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // False at the end of the line.
    bool Next(std::vector<ParseResult> *out) {
        SkipSpaces();
        if (at_ == line_.size()) return false;
        const size_t start = at_;
        char separator = 0;
        if (IsSeparatorAt(line_.substr(at_))) {
            separator = line_[at_] == '+' ? '\n' : line_[at_];
            ++at_;
        }
        ParseError error;
        error.separator = separator;
        auto fail = [&](int code, std::string message) {
            error.code = code;
            error.message = std::move(message);
            error.text = std::string(line_.substr(start));
            out->emplace_back(std::move(error));
            at_ = line_.size(); // where the next command starts is not known
            return true;
        };
        if (out->size() == kMaxCommandsPerLine)
            return fail(kInvalidParameter, "more commands on one line than are run");
        if (at_ == line_.size() || IsSpace(line_[at_]))
            return fail(kNotImplemented, "no command after the reply-form mark");
        // A long name runs to the next space; a short one is one byte.
        size_t nameEnd = at_ + 1;
        if (line_[at_] == '\\')
            while (nameEnd < line_.size() && !IsSpace(line_[nameEnd]))
                ++nameEnd;
        const CommandInfo *info = FindCommand(line_.substr(at_, nameEnd - at_));
        if (info == nullptr) return fail(kNotImplemented, "unknown command");
        error.info = info;
        at_ = nameEnd;

        ParsedCommand parsed;
        parsed.separator = separator;
        parsed.info = info;
        const bool restOfLine = info->maxWords == kMaxWords;
        while (restOfLine || static_cast<int>(parsed.words.size()) < info->maxWords) {
            // The first word may also follow a short name at once ("F14074000").
            SkipSpaces();
            if (at_ == line_.size()) break;
            if (static_cast<int>(parsed.words.size()) == kMaxWords)
                return fail(kInvalidParameter,
                            std::string("too many arguments for ") + info->longName);
            const size_t wordStart = at_;
            while (at_ < line_.size() && !IsSpace(line_[at_]))
                ++at_;
            parsed.words.emplace_back(line_.substr(wordStart, at_ - wordStart));
            if (parsed.words.front() == "?") break; // a query takes no more
        }
        if (static_cast<int>(parsed.words.size()) < info->minWords)
            return fail(kInvalidParameter, std::string("missing argument for ") + info->longName);
        parsed.text = std::string(line_.substr(start, at_ - start));
        out->emplace_back(std::move(parsed));
        return true;
    }

private:
    void SkipSpaces() {
        while (at_ < line_.size() && IsSpace(line_[at_]))
            ++at_;
    }

    std::string_view line_;
    size_t at_ = 0;
};

} // namespace

const std::vector<CommandInfo> &CommandTable() {
    static const std::vector<CommandInfo> kTable(std::begin(kCommands), std::end(kCommands));
    return kTable;
}

bool IsSetCommand(const CommandInfo &info) {
    const std::string_view name = info.longName;
    return !name.starts_with("get_") && !name.starts_with("dump_") && name != "chk_vfo" &&
           name != "recv_dtmf" && name != "power2mW" && name != "mW2power";
}

std::vector<ParseResult> ParseLine(std::string_view line) {
    std::vector<ParseResult> commands;
    LineReader reader(line);
    while (reader.Next(&commands)) {
    }
    return commands;
}

std::optional<int64_t> ParseFrequency(std::string_view word) {
    if (word.empty() || word.size() > 32) return std::nullopt;
    const std::string text(word);
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
              c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    if (value < -4.0e12 || value > 4.0e12) return std::nullopt;
    return static_cast<int64_t>(std::llround(value));
}

std::optional<int64_t> ParseInteger(std::string_view word) {
    if (word.size() > 12) return std::nullopt;
    // from_chars takes a '-' but no '+'.
    if (word.starts_with('+')) {
        word.remove_prefix(1);
        if (word.starts_with('-')) return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

const char *RprtMeaning(int code) {
    static const char *const kMeanings[] = {
        "ok",
        "invalid parameter",
        "invalid configuration",
        "out of memory",
        "not implemented",
        "timed out",
        "I/O error",
        "internal error",
        "protocol error",
        "command rejected by the radio",
        "argument truncated",
        "feature not available",
        "target VFO inaccessible",
        "communication bus error",
        "bus collision",
        "invalid pointer",
        "invalid VFO",
        "argument out of domain",
        "deprecated",
        "security error",
        "radio not powered on",
    };
    const int index = -code;
    if (index < 0 || index >= static_cast<int>(std::size(kMeanings))) return "";
    return kMeanings[index];
}

} // namespace kovd::rigctld
