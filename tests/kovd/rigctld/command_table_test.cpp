// Every command of the table (Hamlib 4.6's), by each of its names and in
// every reply form, against the rigctld door in process over the fake
// driver of each radio (telling its module's names): a well-formed answer,
// never "not implemented"; the "?" lists; and the values of the reads that
// only Hamlib's newer clients and scripts ask for.
#include <cstdio>
#include <functional>
#include <map>
#include <regex>

#include <kov_version.h>

#include "tests/kovd/rigctld/rigctld_in_process.h"
#include "tools/kovd/rigctld/line_parser.h"

namespace kovdtest {
namespace {

using kovd::rigctld::CommandId;
using kovd::rigctld::CommandInfo;
using kovd::rigctld::CommandTable;
using kovd::rigctld::IsSetCommand;

// Follows every command: its reply marks where the command's reply ended.
// \chk_vfo itself is followed by another.
const std::string kSentinel = "+\\chk_vfo";
const std::string kSentinelReply = "ChkVFO: 0\n";
// In the "+" form \chk_vfo gives the very text of kSentinelReply, so with the usual sentinel the
// read would stop at the command's own reply.
const std::string kOtherSentinel = "+\\get_lock_mode";
const std::string kOtherSentinelReply = "get_lock_mode:\nLocked: 0\nRPRT 0\n";

// Judge() tells three layouts apart: "" is the plain reply, "+" puts a header, the values and a
// status on lines of their own, and any other mark joins those same records into one line.
const char *const kForms[] = {"", "+", ";", "|", ",", "!", "%"};

using fake::FakeDriver;

struct ModuleCase {
    // Also the suffix of the test's name, so it may hold only letters, digits and underscores, as
    // GoogleTest requires.
    const char *name;
    const char *modulePath;
    FakeDriver::Radio radio;
    // What the radio is tuned to: frequency, clarifier, switches, mode, filter.
    std::array<hostlib::ChannelFields, 2> vfos;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in ModuleCase's namespace;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ModuleCase &c, std::ostream *out) { *out << c.name; }

// NewReadsTest takes entry 0 and expects the FT-990's values from it, so the order matters.
const ModuleCase kModules[] = {
    {"ft990",
     KOV_FT99_MODULE_PATH,
     FakeDriver::Radio::Ft990,
     {{{14195000, 0, 0, 0, 1, 0}, {7050000, 0, 0, 0, 0, 1}}}},
    {"ft736r", KOV_FT73_MODULE_PATH, FakeDriver::Radio::Ft736, {{{145000000, 0, 0, 0, 4, 0}, {}}}},
};

// The door over the radio of the case.
::testing::AssertionResult OpenDoor(RigctldInProcess &door, const ModuleCase &module) {
    auto driver = FakeWithNamesOf(module.radio, module.modulePath);
    // The VFOs are filled in before the driver is handed over, since the door owns it from then on
    // and reads the radio as it opens.
    driver->radioVfos = module.vfos;
    return door.Open(std::move(driver));
}

// Words a command is tried with: what a client would send; "0" for each
// word a command needs otherwise.
std::string SampleWords(const CommandInfo &info) {
    // A command that needs a recognisable word or a sensible number has its entry here; a new one
    // without an entry gets only zeros.
    static const std::map<CommandId, std::string> samples = {
        {CommandId::SetFreq, "14074000"},
        {CommandId::SetMode, "USB 2400"},
        {CommandId::SetVfo, "VFOA"},
        {CommandId::SetSplitVfo, "0 VFOA"},
        {CommandId::SetSplitFreq, "14074000"},
        {CommandId::SetSplitMode, "USB 2400"},
        {CommandId::SetSplitFreqMode, "14074000 USB 2400"},
        {CommandId::GetLevel, "STRENGTH"},
        {CommandId::SetLevel, "AF 0.5"},
        {CommandId::GetFunc, "NB"},
        {CommandId::SetFunc, "NB 1"},
        {CommandId::GetParm, "BACKLIGHT"},
        {CommandId::SetParm, "BACKLIGHT 1"},
        {CommandId::SetTs, "10"},
        {CommandId::GetChannel, "0 1"},
        {CommandId::VfoOp, "FROM_VFO"},
        {CommandId::Scan, "STOP 0"},
        {CommandId::SetTrn, "OFF"},
        {CommandId::SetRptrShift, "+"},
        {CommandId::SetRptrOffs, "600000"},
        {CommandId::SetCtcssTone, "885"},
        {CommandId::SetCtcssSql, "885"},
        {CommandId::SetDcsCode, "23"},
        {CommandId::SetDcsSql, "23"},
        {CommandId::SetAnt, "1 0"},
        {CommandId::SendCmd, "FA;"},
        {CommandId::SendCmdRx, "FA; 5"},
        {CommandId::SendRaw, "; FA;"},
        {CommandId::SendMorse, "CQ CQ"},
        {CommandId::SendDtmf, "123"},
        {CommandId::Power2mW, "0.5 14074000 USB"},
        {CommandId::MW2Power, "50000 14074000 USB"},
        {CommandId::GetVfoInfo, "VFOA"},
        {CommandId::GetModeBandwidths, "USB"},
        {CommandId::SetClock, "2024-01-01T00:00:00+00"},
        {CommandId::SetSeparator, "#"},
        {CommandId::Password, "secret"},
        {CommandId::ClientVersion, "4.6.5"},
        {CommandId::GetConf, "rig_pathname"},
        {CommandId::SetConf, "ptt_type None"},
        {CommandId::GetGpio, "GPIO1"},
        {CommandId::SetGpio, "GPIO1 1"},
    };
    const auto found = samples.find(info.id);
    if (found != samples.end()) return found->second;
    // With minWords 2 this gives "0 0"; with 0 it stays empty, and the caller then adds no space
    // after the name.
    std::string words;
    for (int i = 0; i < info.minWords; ++i)
        words += i == 0 ? "0" : " 0";
    return words;
}

// Splits at newlines and leaves them out. An empty line is kept as an empty string, while text
// after the last newline is dropped; Judge() has already refused a reply that does not end in one.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // The body moves `at` past the newline before the loop's own step searches again from there.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The whole record must match: "RPRT -11" is a status, "RPRT -11 x" is not.
bool IsStatus(const std::string &record) {
    return std::regex_match(record, std::regex("RPRT -?[0-9]+"));
}

// Replies that are blocks of their own in every form.
bool IsRawBlock(CommandId id) {
    return id == CommandId::DumpState || id == CommandId::DumpCaps || id == CommandId::ChkVfo;
}

// What is wrong with the reply, or "" when it is well formed.
std::string Judge(const CommandInfo &info, const std::string &form, const std::string &words,
                  const std::string &reply) {
    // This check comes first because the later ones rely on it: a reply ending in a newline gives
    // at least one line, so front() and back() below have something to return.
    if (reply.empty() || reply.back() != '\n') return "no complete reply";
    // Looked for ahead of the raw blocks, so those are held to it as well. Other error codes pass,
    // since a refusal can still be a well-formed answer.
    if (reply.find("RPRT -4\n") != std::string::npos) return "not implemented";
    if (IsRawBlock(info.id)) return "";
    const std::vector<std::string> lines = Lines(reply);
    // The header repeats the long name even when the short one was sent, then the words:
    // "get_conf: ptt_type", or just "get_split_freq:" without words.
    const std::string header =
        std::string(info.longName) + ":" + (words.empty() ? "" : " ") + words;
    if (form.empty()) {
        // The last line is left out, because a plain reply may end in a status, and a read that
        // fails is nothing but a status.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].starts_with("RPRT")) return "a status before the last line";
        if (IsSetCommand(info) && !IsStatus(lines.back())) return "a set without its status";
        return "";
    }
    if (form == "+") {
        // Two lines are the least there can be, the header and the status; a set has no values
        // between them.
        if (lines.size() < 2 || lines.front() != header) return "no header";
        return IsStatus(lines.back()) ? "" : "no status line";
    }
    if (lines.size() != 1) return "more than one line";
    const char mark = form[0];
    if (!reply.starts_with(header + mark)) return "no header";
    // The last mark is the one that counts, as the words may hold the same character: "; FA;" sent
    // in the ";" form has marks of its own. For "get_split_mode:;TX Mode: USB;TX Passband:
    // 2400;RPRT 0" what follows it is "RPRT 0". The header check above has made sure that there is
    // a mark to find.
    const size_t last = lines[0].rfind(mark);
    return IsStatus(lines[0].substr(last + 1)) ? "" : "no status record";
}

// Sends the command and its sentinel together and returns what came before the sentinel's reply,
// so a command that answers with too much or too little is seen without waiting for silence.
// `other` picks the second sentinel, for \chk_vfo. The text for a failed send has no newline,
// which makes Judge() report it as no complete reply.
std::string Exchange(LoopClient &client, const std::string &line, bool other = false) {
    if (!client.Send(line + "\n" + (other ? kOtherSentinel : kSentinel) + "\n"))
        return "<send failed>";
    return client.ReadUntil(other ? kOtherSentinelReply : kSentinelReply);
}

class CommandTableTest : public ::testing::TestWithParam<ModuleCase> {
protected:
    // \refresh closes the port and opens it again: the radio stays.
    void SetUp() override { ASSERT_TRUE(OpenDoor(door_, GetParam())); }

    RigctldInProcess door_;
};

TEST_P(CommandTableTest, EveryCommandByEveryNameInEveryFormIsAnswered) {
    // One session carries the whole table, so what one command sets is still there for the next;
    // that is why only the form of each reply is judged here, not its values.
    LoopClient client(door_);
    ASSERT_TRUE(client.Connected());
    int asked = 0;
    for (const CommandInfo &info : CommandTable()) {
        if (info.id == CommandId::Quit) continue; // it ends the session
        std::vector<std::string> names = {std::string("\\") + info.longName};
        // A short name of 0 means there is none. Others may be codes above 127, such as 0x88 for
        // get_powerstat, hence the cast to a single char.
        if (info.shortName != 0) names.emplace_back(1, static_cast<char>(info.shortName));
        const std::string words = SampleWords(info);
        for (const std::string &name : names)
            for (const char *form : kForms) {
                const std::string line = form + name + (words.empty() ? "" : " " + words);
                const std::string reply = Exchange(client, line, info.id == CommandId::ChkVfo);
                EXPECT_EQ(Judge(info, form, words, reply), "")
                    << "line: " << ::testing::PrintToString(line)
                    << "\nreply: " << ::testing::PrintToString(reply);
                ++asked;
            }
    }
    // Guards against a table that has shrunk: the loop above would pass just as well with nothing
    // to ask. Seven forms of 90 names make 630 lines.
    EXPECT_GT(asked, 7 * 90);
    EXPECT_EQ(Exchange(client, "f").find("RPRT"), std::string::npos); // still serving
}

// "?" in place of a token: the tokens, each followed by a space, on one
// line; a set ends with RPRT 0 as every set does.
TEST_P(CommandTableTest, QueryListsAreAnsweredEvenly) {
    const bool ft990 = GetParam().radio == FakeDriver::Radio::Ft990;
    const std::string modes =
        // Data modes the radio lacks are listed: its data mode serves them.
        ft990 ? "LSB USB CW AM FM FMN RTTY RTTYR PKTLSB PKTFM PKTUSB "
              : "LSB USB CW FM FMN PKTUSB PKTLSB PKTFM ";
    const std::string vfos = ft990 ? "VFOA VFOB " : "VFOA ";
    // An empty list still takes up its line: the reply to a read is then a bare newline, and to a
    // set a newline and RPRT 0.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"M", modes},
        {"X", modes},
        {"\\get_mode_bandwidths", modes},
        {"V", vfos},
        {"\\get_vfo_info", vfos},
        {"l", "STRENGTH RAWSTR "},
        {"L", ""},
        {"u", ""},
        {"U", ""},
        {"p", ""},
        {"P", ""},
        {"g", ""},
        {"G", ft990 ? "FROM_VFO TO_VFO " : ""},
    };
    LoopClient client(door_);
    ASSERT_TRUE(client.Connected());
    for (const auto &[name, list] : lists) {
        // The typed name is looked up through the parser, so the long name and whether it is a set
        // come from the table and need not be repeated in the list above.
        const auto parsed = kovd::rigctld::ParseLine(name + " ?");
        ASSERT_EQ(parsed.size(), 1u) << name;
        const auto *line = std::get_if<kovd::rigctld::ParsedCommand>(&parsed.front());
        ASSERT_NE(line, nullptr) << name;
        const std::string status = IsSetCommand(*line->info) ? "RPRT 0\n" : "";
        EXPECT_EQ(Exchange(client, name + " ?"), list + "\n" + status) << name;
        EXPECT_EQ(Exchange(client, std::string("\\") + line->info->longName + " ?"),
                  list + "\n" + status)
            << name;
        // The "+" form ends with a status for reads too, so RPRT 0 is expected here whatever the
        // command is.
        EXPECT_EQ(Exchange(client, "+" + name + " ?"),
                  std::string(line->info->longName) + ": ?\n" + list + "\nRPRT 0\n")
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, CommandTableTest, ::testing::ValuesIn(kModules),
                         [](const auto &param) { return std::string(param.param.name); });

// The common reflected CRC-32, one bit at a time, starting from all ones and inverted at the end.
// The bytes are taken as unsigned char, since a negative char would be sign-extended and disturb
// the upper bits.
uint32_t Crc32(const std::string &text) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Checks the helper by itself, so that a wrong CRC in the \get_rig_info reply points at the door
// and not at this function.
TEST(Crc32Test, StandardCheckValue) { EXPECT_EQ(Crc32("123456789"), 0xcbf43926u); }

class NewReadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenDoor(door_, kModules[0])); }

    RigctldInProcess door_;
};

TEST_F(NewReadsTest, AnswerTheRadiosValues) {
    // These lines follow from the VFOs in kModules[0]: mode 1 with filter 0 gives USB at its
    // normal 2400 Hz, and mode 0 with filter 1 gives LSB at its narrow 2000 Hz.
    std::string info = "VFO=VFOA Freq=14195000 Mode=USB Width=2400 RX=1 TX=1\n"
                       "VFO=VFOB Freq=7050000 Mode=LSB Width=2000 RX=0 TX=0\n"
                       "Split=0 SatMode=0\nRig=Yaesu FT-990 Transceiver\nApp=kovd\n"
                       "Version=" KOV_VERSION "\n";
    char crc[32];
    // The sum covers the text up to and including the Version line's newline, so it is taken
    // before its own line is appended. That line ends in a blank one, which is part of the reply.
    std::snprintf(crc, sizeof crc, "CRC=0x%08x\n\n", Crc32(info));
    info += crc;
    const std::string modes = "LSB USB CW AM FM FMN RTTY RTTYR PKTLSB PKTFM PKTUSB \nBandwidths:\n"
                              "\tLSB\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n"
                              "\tUSB\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n"
                              "\tCW\tNormal: 2.4000 kHz,\tNarrow: 500.0 Hz,\tWide: 0.0 Hz\n"
                              "\tAM\tNormal: 6.0000 kHz,\tNarrow: 2.4000 kHz,\tWide: 0.0 Hz\n"
                              "\tFM\tNormal: 0.0 Hz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n"
                              "\tFMN\tNormal: 0.0 Hz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n"
                              "\tRTTY\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n"
                              "\tRTTYR\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n"
                              "\tPKTLSB\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n"
                              "\tPKTFM\tNormal: 0.0 Hz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n"
                              "\tPKTUSB\tNormal: 2.4000 kHz,\tNarrow: 2.0000 kHz,\tWide: 0.0 Hz\n";
    // Asked in this order over one connection, each reply compared in full. A name that kovd does
    // not know is an invalid parameter, -1, as with XYZ or write_delay; one it knows but cannot
    // serve is not available, -11, as with WFM or ptt_type RTS. The one-byte names are written as
    // hex escapes, and in "\xa5 4.6.5" the space is what ends the escape.
    const std::vector<std::pair<std::string, std::string>> exchanges = {
        {"i", "14195000\n"},
        {"+i", "get_split_freq:\nTX Frequency: 14195000\nRPRT 0\n"},
        {"x", "USB\n2400\n"},
        {";\\get_split_mode", "get_split_mode:;TX Mode: USB;TX Passband: 2400;RPRT 0\n"},
        {"k", "14195000\nUSB\n2400\n"},
        {"n", "10\n"},
        {"t", "0\n"},
        {"\\get_vfo_list", "VFOA VFOB \n"},
        {"\\get_mode_bandwidths USB", "Mode=USB\nNormal=2400Hz\nNarrow=2000Hz\nWide=0Hz\n"},
        {"\\get_mode_bandwidths CW", "Mode=CW\nNormal=2400Hz\nNarrow=500Hz\nWide=0Hz\n"},
        {"\\get_mode_bandwidths WFM", "RPRT -11\n"},
        {"\\get_mode_bandwidths XYZ", "RPRT -1\n"},
        {"\\get_rig_info", info},
        {"\\get_modes", modes},
        {"\\get_clock", "RPRT -11\n"},
        {"\\set_clock 2024-01-01T00:00:00+00", "RPRT -11\n"},
        {"a", "RPRT -18\n"},
        {"y", "RPRT -11\n"},
        {"h 4 1", "4\n0\nLSB\n2400\n0\n"},
        {"h 4 x", "RPRT -1\n"},
        {"I 7000000", "RPRT -11\n"},
        {"\\halt", "RPRT -11\n"},
        // No password is configured: one offered is not taken as checked.
        {"\\password secret", "RPRT -11\n"},
        {std::string("\x88"), "1\n"}, // get_powerstat by its one-byte code
        // Hamlib 4.6's.
        {"\\client_version 4.6.5", "4.6.5\nRPRT 0\n"},
        {"+\\client_version 4.6.5", "client_version: 4.6.5\nVersion: 4.6.5\nRPRT 0\n"},
        {"\\hamlib_version",
         "kovd " KOV_VERSION "\nserving the rigctld protocol of Hamlib 4.6 (kovd is not "
         "Hamlib)\nRPRT 0\n"},
        {"\\get_conf rig_pathname", "rig_pathname=" + kFakeDevice + "\n"},
        {"\\get_conf ptt_type", "ptt_type=None\n"},
        {"+\\get_conf ptt_type", "get_conf: ptt_type\nptt_type=None\nRPRT 0\n"},
        {"\\get_conf write_delay", "RPRT -1\n"},
        {"\\set_conf ptt_type None", "RPRT 0\n"},
        {"\\set_conf ptt_type RTS", "RPRT -11\n"},
        {"\\set_conf rig_pathname /dev/ttyS9", "RPRT -11\n"},
        {"\\set_conf write_delay 5", "RPRT -1\n"},
        {"\\get_gpio GPIO1", "RPRT -11\n"},
        {"\\set_gpio GPIO1 1", "RPRT -11\n"},
        {"\\stop_voice_mem", "RPRT -11\n"},
        {"\\test", "RPRT -11\n"},
        {std::string("\xa6"), "VFOA VFOB \n"}, // get_vfo_list's second entry
        {std::string("\xa5 4.6.5"), "4.6.5\nRPRT 0\n"},
        {std::string("\xad ptt_type"), "ptt_type=None\n"},
    };
    LoopClient client(door_);
    ASSERT_TRUE(client.Connected());
    for (const auto &[line, reply] : exchanges) {
        ASSERT_TRUE(client.Send(line + "\n" + kSentinel + "\n"));
        EXPECT_EQ(client.ReadUntil(kSentinelReply), reply) << line;
    }
    EXPECT_EQ(Exchange(client, "f").find("RPRT"), std::string::npos); // still serving
}

} // namespace
} // namespace kovdtest
