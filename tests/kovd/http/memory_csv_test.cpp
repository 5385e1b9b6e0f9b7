// The memory file's CSV: written from the core's state and read back,
// and every kind of bad file refused with the line that is wrong.
#include "tools/kovd/http/memory_csv.h"

#include <gtest/gtest.h>

#include "tests/kovd/http/radio_states.h"

namespace kovd::http {
namespace {

TEST(MemoryCsv, WrittenChannelsReadBackToTheSameWrites) {
    RadioState state = testing::Ft990State();
    // A negative offset, so that the sign has to survive the round trip.
    state.memories[1].clarifier = -1250;
    const std::string text = FormatMemoryCsv(state);
    // The inner find ends the header line and the outer one the line after it, so the text
    // compared is the header and channel 0.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "num,freq,mode,filter,rit\n0,3573000,LSB,2.4 kHz,0\n");
    const MemoryCsvParse parse = ParseMemoryCsv(text);
    ASSERT_EQ(parse.error, "");
    ASSERT_EQ(parse.channels.size(), state.memories.size());
    for (const CsvChannel &row : parse.channels) {
        const CsvWrite write = ToMemoryWrite(row, state);
        // An empty channel is written at 0 Hz and left alone when read.
        const bool empty = state.memories[static_cast<size_t>(row.channel)].frequency == 0;
        EXPECT_EQ(write.empty, empty) << row.channel;
        if (empty) continue;
        ASSERT_TRUE(write.command) << write.error;
        EXPECT_EQ(write.command->channel, row.channel);
        EXPECT_EQ(write.command->values, state.memories[static_cast<size_t>(row.channel)]);
    }
}

TEST(MemoryCsv, ColumnsInAnyOrderOthersIgnoredCommentsAndQuotes) {
    // Mixes what a file edited by hand may hold: a comment, CRLF line ends, a blank line, a column
    // the parser does not use, a quoted mode in lower case and a frequency with a zero fraction.
    const MemoryCsvParse parse = ParseMemoryCsv("# kept by hand\r\n"
                                                "mode,width,num,freq,rit\r\n"
                                                "\r\n"
                                                "\"usb\",2400,5,14195000.000000,\r\n");
    ASSERT_EQ(parse.error, "");
    ASSERT_EQ(parse.channels.size(), 1u);
    const CsvChannel &row = parse.channels[0];
    // Comment and blank lines count, so the number is the one an editor shows: comment 1, header
    // 2, blank 3, row 4.
    EXPECT_EQ(row.line, 4);
    EXPECT_EQ(row.channel, 5);
    EXPECT_EQ(row.frequency, 14195000);
    // An empty rit field reads as no value, not as 0, which would clear the channel's offset.
    EXPECT_FALSE(row.clarifier);
    // No filter column and no rit: the channel keeps its own.
    RadioState state = testing::Ft990State();
    state.memories[5] = {7000000, 0, 2, 300, true, false};
    const CsvWrite write = ToMemoryWrite(row, state);
    ASSERT_TRUE(write.command) << write.error;
    // The frequency and mode 1, from "usb", come from the row; filter 2, offset 300 and the flags
    // stay from the channel set above.
    EXPECT_EQ(write.command->values, (Channel{14195000, 1, 2, 300, true, false}));
}

struct BadFile {
    const char *name;
    std::string text;
    std::string error;
};

TEST(MemoryCsv, BadFilesAreRefusedWithTheirLine) {
    const std::vector<BadFile> cases = {
        {"empty", "", "no header: expected num,freq,mode,filter,rit"},
        {"no mode column", "num,freq\n1,7000000\n",
         "line 1: the header has no 'mode' column (expected num,freq,mode,filter,rit)"},
        {"a column twice", "num,freq,mode,num\n", "line 1: the column 'num' twice"},
        {"short line", "num,freq,mode\n1,7000000\n", "line 2: 2 fields, the header names 3"},
        {"channel not a number", "num,freq,mode\nx,7000000,LSB\n",
         "line 2: the channel number is not 0..9999"},
        {"negative channel", "num,freq,mode\n-1,7000000,LSB\n",
         "line 2: the channel number is not 0..9999"},
        {"fractional hertz", "num,freq,mode\n1,7000000.5,LSB\n",
         "line 2: the frequency is not a number of Hz"},
        {"huge frequency", "num,freq,mode\n1,99999999999999999999,LSB\n",
         "line 2: the frequency is not a number of Hz"},
        {"no mode", "num,freq,mode\n1,7000000,\n", "line 2: no mode"},
        {"bad rit", "num,freq,mode,rit\n1,7000000,LSB,+-5\n",
         "line 2: the rit offset is not a number of Hz"},
        {"channel twice", "num,freq,mode\n1,7000000,LSB\n\n1,7100000,LSB\n",
         "line 4: channel 1 again (line 2)"},
        {"control character",
         "num,freq,mode\n1,7000000,LS\x01"
         "B\n",
         "line 2: a control character"},
        {"binary", std::string("num,freq,mode\n\0\0\0", 17), "line 2: a control character"},
        {"too long", "num,freq,mode\n" + std::string(kMaxCsvBytes, '#'),
         "the file is over 8192 bytes"},
    };
    for (const BadFile &c : cases) {
        const MemoryCsvParse parse = ParseMemoryCsv(c.text);
        EXPECT_EQ(parse.error, c.error) << c.name;
        // No rows are kept from a bad file, so the good lines before the bad one cannot be written
        // by mistake.
        EXPECT_TRUE(parse.channels.empty()) << c.name;
    }
    std::string many = "num,freq,mode\n";
    // The <= makes one row more than kMaxCsvRows: 201 rows, channels 0 to 200. The numbers all
    // differ and stay within 0 to 9999, so only the count can be refused.
    for (size_t i = 0; i <= kMaxCsvRows; ++i)
        many += std::to_string(i) + ",1,LSB\n";
    EXPECT_EQ(ParseMemoryCsv(many).error, "more than 200 channels");
}

TEST(MemoryCsv, ValuesTheRadioCannotHoldAreRefusedWithTheirLine) {
    const RadioState state = testing::Ft990State();
    // These lines parse, since ParseMemoryCsv is given only the text; ToMemoryWrite refuses them
    // against the state. Several sit one step past a limit: channel 90 after 89, 99999 Hz just
    // under 0.1 MHz, offset 10000 after 9999.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"90,7000000,LSB,2.4 kHz,0", "line 2: the channel must be 0 to 89, not 90"},
        {"1,30000001,LSB,2.4 kHz,0",
         "line 2: the frequency 30000001 Hz is outside what the radio tunes: 0.1 to 29.99999 MHz "
         "(0 Hz empties the channel)"},
        {"1,99999,LSB,2.4 kHz,0",
         "line 2: the frequency 99999 Hz is outside what the radio tunes: 0.1 to 29.99999 MHz "
         "(0 Hz empties the channel)"},
        {"1,7000000,SSB,2.4 kHz,0", "line 2: no mode named 'SSB'"},
        {"1,7000000,LSB,3 kHz,0", "line 2: no filter named '3 kHz'"},
        {"1,7000000,LSB,2.4 kHz,10000",
         "line 2: the clarifier offset 10000 Hz is outside -9999 to 9999 Hz"},
    };
    for (const auto &[line, error] : cases) {
        const MemoryCsvParse parse = ParseMemoryCsv("num,freq,mode,filter,rit\n" + line + "\n");
        ASSERT_EQ(parse.error, "") << line;
        EXPECT_EQ(ToMemoryWrite(parse.channels.at(0), state).error, error) << line;
    }
}

} // namespace
} // namespace kovd::http
