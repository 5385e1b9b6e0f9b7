/*
 * Checks how a stream of direction-marked records becomes readable log lines. Each test builds
 * records, feeds them to a decoder and compares the lines its callback collected in the fixture.
 * Requests decide how the bytes read after them are understood, so the order of the records
 * matters.
 */
#include "tools/kovd/wire_watch.h"

#include <gtest/gtest.h>

namespace kovd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a record: the direction, the length in two bytes with the low one first, then the bytes.
// A length of 493 (0x01ED) is written ED 01; more than 65535 bytes would not fit.
Bytes Record(std::uint8_t direction, const Bytes &bytes) {
    Bytes record = {direction, static_cast<std::uint8_t>(bytes.size() & 0xFF),
                    static_cast<std::uint8_t>(bytes.size() >> 8)};
    record.insert(record.end(), bytes.begin(), bytes.end());
    return record;
}

Bytes Join(const std::vector<Bytes> &parts) {
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class WireDecoderTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    // The callback holds the fixture's `this`, so a decoder must not outlive the test that made
    // it.
    WireDecoder Decoder(wire::CatRadio radio) {
        return WireDecoder(radio, [this](const std::string &line) { lines.push_back(line); });
    }
};

TEST_F(WireDecoderTest, FramesAndRepliesInHexAndWordsHoweverThePipeCutsThem) {
    // A frame written in two pieces, the S-meter reply read in two.
    const Bytes stream =
        Join({Record('W', {0x00, 0x74}), Record('W', {0x70, 0x00, 0x0A}),
              Record('W', {0, 0, 0, 0, 0xF7}), Record('R', {0, 0, 0}), Record('R', {100, 0xF7})});
    // The stream is 30 bytes, so this tries 31 cuts, including an empty first or last piece and
    // cuts inside a record's length. A fresh decoder each time keeps leftovers of one cut out of
    // the next.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        lines.clear();
        WireDecoder decoder = Decoder(wire::CatRadio::Ft990);
        decoder.Feed({stream.data(), cut});
        decoder.Feed({stream.data() + cut, stream.size() - cut});
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"wire -> 00 74 70 00 0A  set frequency 7.074000 MHz",
                                            "wire -> 00 00 00 00 F7  S-meter request",
                                            "wire <- 00 00 00 64 F7  S-meter reading 100"}))
            << "cut at " << cut;
    }
}

TEST_F(WireDecoderTest, TheStatusReplyComesInRowsOfThirtyTwoBytes) {
    WireDecoder decoder = Decoder(wire::CatRadio::Ft990);
    decoder.Feed(Record('W', {0, 0, 0, 0, 0x10}));
    decoder.Feed(Record('R', Bytes(1000, 0x11)));
    // The one line is the request; 1000 of the 1493 bytes print nothing.
    EXPECT_EQ(lines.size(), 1u); // not whole yet
    decoder.Feed(Record('R', Bytes(493, 0x22)));
    // The request and the heading, then 47 rows: 46 of 32 bytes make 1472, and the last holds the
    // remaining 21.
    ASSERT_EQ(lines.size(), 2u + 47u);
    EXPECT_EQ(lines[1], "wire <- status, 1493 bytes:");
    EXPECT_EQ(lines[2], "wire <-   " + wire::HexBytes(Bytes(32, 0x11)));
    EXPECT_EQ(lines.back(), "wire <-   " + wire::HexBytes(Bytes(21, 0x22)));
}

TEST_F(WireDecoderTest, ShortRepliesAndBytesNobodyAskedForAreSaidSo) {
    WireDecoder decoder = Decoder(wire::CatRadio::Ft736r);
    decoder.Feed(Record('W', {0, 0, 0, 0, 0xF7}));
    decoder.Feed(Record('R', {0, 0}));
    // The S-meter reply stopped at 2 of 5 bytes; this frame makes the decoder report it short
    // before printing the frame.
    decoder.Feed(Record('W', {4, 0, 0, 0, 0x0C})); // the next frame ends the wait
    decoder.Feed(Record('R', {0xAA}));
    decoder.Flush();
    // A second flush must not repeat the unasked byte.
    decoder.Flush(); // nothing left
    EXPECT_EQ(lines, (std::vector<std::string>{"wire -> 00 00 00 00 F7  S-meter request",
                                               "wire <- 00 00  short reply: 2 of 5 bytes",
                                               "wire -> 04 00 00 00 0C  set mode 4",
                                               "wire <- AA  1 byte nobody asked for"}));
}

} // namespace
} // namespace kovd
