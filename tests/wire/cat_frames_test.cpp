/*
 * Checks how five-byte CAT frames of two radios are decoded, put into words and cut out of a byte
 * stream, and how replies are sized and described. Most of this runs from a table: a row gives a
 * radio and a frame with the command, value and text expected of it, and one loop puts the decoder
 * and the describer through the rows. The radio is part of a row because one opcode can differ
 * between them: 0x88 is an opening frame on the FT-736R and unknown on the FT-990. The remaining
 * tests call the helpers directly.
 */
#include "tools/wire/cat_frames.h"

#include <vector>

#include <gtest/gtest.h>

namespace wire {
namespace {

// The opcode is the last byte of frame; the four bytes before it carry the argument.
struct FrameCase {
    CatRadio radio;
    CatFrame frame;
    CatCommand command;
    // Hz for frequencies and, with a sign, for clarifier changes; 0 where the command has no
    // argument or the frame is unknown.
    std::int64_t value;
    // Serves twice: as the exact text DescribeCatFrame must give and as the label of a failed
    // check.
    std::string words;
};

TEST(CatFramesTest, EachFrameOfEachRadioReadsAsTheRadioTakesIt) {
    // FT-990 frequencies are BCD in 10 Hz steps, lowest byte first: 00 74 70 00 reads as 00707400,
    // times 10 is 7074000 Hz. Its clarifier bytes are binary, 0x20 and 0x01 giving 32 + 100 = 132,
    // and the third byte sets the sign: FF is up, 00 is down, and 01 is refused. The FT-736R uses
    // binary pairs of digits: 10, 50, 14 give 10000 + 5000000 + 140000000 = 145010000 Hz. It takes
    // the mode in the first byte, the FT-990 in the fourth.
    const std::vector<FrameCase> cases = {
        {CatRadio::Ft990, {0, 0, 0, 0, 0x00}, CatCommand::Opening, 0, "opening frame"},
        {CatRadio::Ft990,
         {0, 0, 0, 1, 0x04},
         CatCommand::OpeningSecond,
         0,
         "opening frame (opcode 04)"},
        {CatRadio::Ft990, {0, 0, 0, 2, 0x0E}, CatCommand::Pacing, 2, "pacing 2 steps"},
        {CatRadio::Ft990, {0, 0, 0, 1, 0x0E}, CatCommand::Pacing, 1, "pacing 1 step"},
        {CatRadio::Ft990,
         {0x00, 0x74, 0x70, 0x00, 0x0A},
         CatCommand::SetFrequency,
         7074000,
         "set frequency 7.074000 MHz"},
        {CatRadio::Ft990,
         {0x99, 0x99, 0x99, 0x02, 0x0A},
         CatCommand::SetFrequency,
         29999990,
         "set frequency 29.999990 MHz"},
        {CatRadio::Ft990, {0, 0, 0, 3, 0x0C}, CatCommand::SetMode, 3, "set mode 3"},
        {CatRadio::Ft990, {0, 0, 0, 2, 0x8C}, CatCommand::SetFilter, 2, "set filter 2"},
        {CatRadio::Ft990,
         {0x32, 0x00, 0x00, 0x81, 0x09},
         CatCommand::ClarifierChange,
         -50,
         "clarifier change -50 Hz"},
        {CatRadio::Ft990,
         {0x20, 0x01, 0xFF, 0x81, 0x09},
         CatCommand::ClarifierChange,
         132,
         "clarifier change +132 Hz"},
        {CatRadio::Ft990,
         {0, 0, 0, 0x11, 0x03},
         CatCommand::MemoryWrite,
         17,
         "memory write channel 17"},
        {CatRadio::Ft990, {0, 0, 0, 0, 0x10}, CatCommand::StatusRequest, 0, "status request"},
        {CatRadio::Ft990, {0, 0, 0, 0, 0xF7}, CatCommand::SMeterRequest, 0, "S-meter request"},
        {CatRadio::Ft990, {0, 0, 0, 0, 0x80}, CatCommand::Closing, 0, "closing frame"},
        // What the radio would not take.
        {CatRadio::Ft990,
         {0x0A, 0, 0, 0, 0x0A},
         CatCommand::Unknown,
         0,
         "unknown frame 0A 00 00 00 0A"},
        {CatRadio::Ft990,
         {0, 0, 1, 0, 0x10},
         CatCommand::Unknown,
         0,
         "unknown frame 00 00 01 00 10"},
        {CatRadio::Ft990,
         {0x32, 0, 0x01, 0x81, 0x09},
         CatCommand::Unknown,
         0,
         "unknown frame 32 00 01 81 09"},
        {CatRadio::Ft990,
         {0, 0, 0, 0, 0x88},
         CatCommand::Unknown,
         0,
         "unknown frame 00 00 00 00 88"},
        {CatRadio::Ft736r,
         {0, 0, 0, 0, 0x88},
         CatCommand::OpeningSecond,
         0,
         "opening frame (opcode 88)"},
        {CatRadio::Ft736r,
         {0, 10, 50, 14, 0x0A},
         CatCommand::SetFrequency,
         145010000,
         "set frequency 145.010000 MHz"},
        {CatRadio::Ft736r,
         {0, 0, 0, 192, 0x0A},
         CatCommand::SetFrequency,
         1290000000,
         "set frequency 1290.000000 MHz"},
        {CatRadio::Ft736r, {4, 0, 0, 0, 0x0C}, CatCommand::SetMode, 4, "set mode 4"},
        {CatRadio::Ft736r,
         {0, 0, 0, 4, 0x0C},
         CatCommand::Unknown,
         0,
         "unknown frame 00 00 00 04 0C"},
        {CatRadio::Ft736r,
         {0, 0, 0, 0, 0x10},
         CatCommand::Unknown,
         0,
         "unknown frame 00 00 00 00 10"},
    };
    for (const FrameCase &c : cases) {
        const CatRequest request = DecodeCatFrame(c.radio, c.frame);
        // The label names the row, since a failure inside the loop would otherwise not tell which
        // frame it was; EXPECT lets the remaining rows run.
        EXPECT_EQ(request.command, c.command) << c.words;
        EXPECT_EQ(request.value, c.value) << c.words;
        EXPECT_EQ(DescribeCatFrame(c.radio, c.frame), c.words);
    }
}

TEST(CatFramesTest, RepliesTheRadiosSend) {
    EXPECT_EQ(CatReplySize(CatRadio::Ft990, CatCommand::StatusRequest), 1493u);
    EXPECT_EQ(CatReplySize(CatRadio::Ft990, CatCommand::SMeterRequest), 5u);
    EXPECT_EQ(CatReplySize(CatRadio::Ft736r, CatCommand::SMeterRequest), 5u);
    // A size of 0 means that no reply is expected, either because the radio lacks the request, as
    // here, or because the command is not answered, as with the frequency below.
    EXPECT_EQ(CatReplySize(CatRadio::Ft736r, CatCommand::StatusRequest), 0u);
    EXPECT_EQ(CatReplySize(CatRadio::Ft990, CatCommand::SetFrequency), 0u);
    const std::vector<std::uint8_t> meter = {0, 0, 0, 100, 0xF7};
    EXPECT_EQ(DescribeCatReply(CatCommand::SMeterRequest, meter), "S-meter reading 100");
    EXPECT_EQ(DescribeCatReply(CatCommand::StatusRequest, std::vector<std::uint8_t>(1493)),
              "status, 1493 bytes");
    // The same five bytes that read as a meter value above are unasked for after a command without
    // a reply: the command decides, not the bytes.
    EXPECT_EQ(DescribeCatReply(CatCommand::SetMode, meter), "5 bytes nobody asked for");
}

TEST(CatFramesTest, FramesAreFoundAcrossAnyReadBoundary) {
    CatFrameAssembler assembler;
    // Three bytes do not fill a frame, so nothing comes out and they wait for the next read.
    EXPECT_TRUE(assembler.Feed(std::vector<std::uint8_t>{0, 0, 0}).empty());
    EXPECT_EQ(assembler.PendingBytes(), 3u);
    // With the three waiting bytes this makes 11: two frames of five, the first one joined across
    // both reads, and one byte left over.
    const auto frames = assembler.Feed(std::vector<std::uint8_t>{0, 0x10, 1, 2, 3, 4, 5, 6});
    // ASSERT, because the lines below index frames and must not run with fewer than two.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (CatFrame{0, 0, 0, 0, 0x10}));
    EXPECT_EQ(frames[1], (CatFrame{1, 2, 3, 4, 5}));
    EXPECT_EQ(assembler.PendingBytes(), 1u);
}

TEST(CatFramesTest, NumbersAndBytesInText) {
    EXPECT_EQ(FormatMegahertz(14195000), "14.195000 MHz");
    EXPECT_EQ(FormatMegahertz(0), "0.000000 MHz");
    EXPECT_EQ(HexBytes(std::vector<std::uint8_t>{0x00, 0x95, 0x41, 0x01, 0x0A}), "00 95 41 01 0A");
    EXPECT_EQ(HexBytes(std::vector<std::uint8_t>{}), "");
}

} // namespace
} // namespace wire
