/*
 * Checks how a reply is put together as text, with neither a daemon nor a radio. Each case builds
 * a ReplyText from a separator, a table entry and the command's words, adds its values in order,
 * and compares what Finish returns for a result code. Separator 0 gives the plain form; another
 * character gives the extended one, with a header, labels and a closing RPRT.
 */
#include "tools/kovd/rigctld/reply_text.h"

#include <gtest/gtest.h>

namespace kovd::rigctld {
namespace {

// The result points into the table, not to a copy. An id without an entry gives nullptr, which
// ReplyText also takes for an unknown command.
const CommandInfo *InfoOf(CommandId id) {
    for (const CommandInfo &info : CommandTable())
        if (info.id == id) return &info;
    return nullptr;
}

TEST(ReplyTextTest, FormsOfReadsSetsAndErrors) {
    struct Case {
        char separator;
        CommandId id;
        std::vector<std::string> words;
        // Label and value; an empty label leaves out the "Label: " part. An empty value still
        // takes its separator, which is why get_func's empty list reads "?||RPRT": one separator
        // ends the header, the next the value.
        std::vector<std::pair<std::string, std::string>> values;
        int code;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, CommandId::GetFreq, {}, {{"Frequency", "14074000"}}, 0, "14074000\n"},
        {0, CommandId::GetMode, {}, {{"Mode", "USB"}, {"Passband", "2400"}}, 0, "USB\n2400\n"},
        {0, CommandId::SetFreq, {"7074000"}, {}, 0, "RPRT 0\n"},
        {0, CommandId::GetFreq, {}, {{"Frequency", "1"}}, -6, "RPRT -6\n"},
        {'\n',
         CommandId::GetFreq,
         {},
         {{"Frequency", "14074000"}},
         0,
         "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        {';',
         CommandId::GetMode,
         {},
         {{"Mode", "PKTUSB"}, {"Passband", "2400"}},
         0,
         "get_mode:;Mode: PKTUSB;Passband: 2400;RPRT 0\n"},
        {'|', CommandId::SetMode, {"USB", "2400"}, {}, 0, "set_mode: USB 2400|RPRT 0\n"},
        {'\n',
         CommandId::GetLevel,
         {"STRENGTH"},
         {{"", "-17"}},
         0,
         "get_level: STRENGTH\n-17\nRPRT 0\n"},
        // "?": a read answers its list alone, a set ends it with RPRT 0.
        {0, CommandId::GetLevel, {"?"}, {{"", "STRENGTH RAWSTR "}}, 0, "STRENGTH RAWSTR \n"},
        {0, CommandId::SetMode, {"?"}, {{"", "USB LSB "}}, 0, "USB LSB \nRPRT 0\n"},
        {0, CommandId::SetLevel, {"?"}, {{"", ""}}, 0, "\nRPRT 0\n"},
        {'\n', CommandId::SetMode, {"?"}, {{"", "USB "}}, 0, "set_mode: ?\nUSB \nRPRT 0\n"},
        {'|', CommandId::GetFunc, {"?"}, {{"", ""}}, 0, "get_func: ?||RPRT 0\n"},
        // An error drops the values but keeps the header.
        {'\n', CommandId::GetPtt, {}, {{"PTT", "0"}}, -11, "get_ptt:\nRPRT -11\n"},
    };
    for (const Case &c : cases) {
        ReplyText text(c.separator, InfoOf(c.id), c.words);
        // Values are added even when the code is an error, so it is Finish that has to drop them.
        for (const auto &[label, value] : c.values)
            text.Value(label, value);
        EXPECT_EQ(text.Finish(c.code), c.expected);
    }
}

TEST(ReplyTextTest, UnknownCommandInExtendedFormHasNoHeader) {
    EXPECT_EQ(ReplyText::Error(';', nullptr, {}, -4), "RPRT -4\n");
}

} // namespace
} // namespace kovd::rigctld
