/*
 * Checks how a transceiver's raw record becomes readable text. Sample records are filled in,
 * viewed as bytes and decoded by a module's layout into items, which are then looked up by name or
 * printed as a table with choice names from the module's strings. The remaining tests cover
 * channel fields stored inside an FT-990 record, and the S-meter bar, reading and row.
 */
#include "tools/kovhost/record_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/hostlib/string_bundle.h"

namespace kovhost {
namespace {

// The span points into the record and copies nothing, so the record must outlive it; the tests
// keep theirs in a local variable.
template <typename Record> std::span<const unsigned char> BytesOf(const Record &record) {
    return {reinterpret_cast<const unsigned char *>(&record), sizeof record};
}

// The FT-990's record as its driver fills it, tuned to something.
Ft990TransceiverRecord TunedFt990Record() {
    // Zeroing first matters: items not filled below keep kind 0, which the short table leaves out.
    // The nine filled here are the "9 offered" of the expected table.
    Ft990TransceiverRecord record{};
    record.Filter = {KIND_OFFERED, 0, 4, 2};
    record.Frequency = {KIND_OFFERED, {}, 1, 0, 29999999, 14195000, 1, {}};
    record.Mode = {KIND_OFFERED, 0, 11, 1};
    record.List224 = {KIND_OFFERED, 0, 89, 0};
    record.Vfo = {KIND_OFFERED, 0, 2, 1};
    record.Plain264.Kind = KIND_PLAIN;
    // The values go in by position, and the bounds come in the opposite order to Frequency above.
    // Swapping them would still compile.
    record.Clarifier = {KIND_CLARIFIER, 2, {}, 9999, -9999, -300, 1, {}, 1, 0};
    record.List324 = {KIND_OFFERED, 0, 2, 0};
    record.List332 = {KIND_OFFERED, 0, 2, 0};
    return record;
}

Ft736TransceiverRecord TunedFt736Record() {
    Ft736TransceiverRecord record{};
    record.Plain80.Kind = KIND_PLAIN;
    record.Frequency = {KIND_OFFERED, {}, 1, 0, 1299999999, 145000000, 1, {}};
    record.Mode = {KIND_OFFERED, 0, 6, 4};
    record.Plain264.Kind = KIND_PLAIN;
    return record;
}

TEST(RecordDecoder, WalksTheFt990RecordByShape) {
    const auto record = TunedFt990Record();
    const auto items = DecodeRecord(Ft990Layout(), BytesOf(record));
    ASSERT_EQ(items.size(), 21u);
    // The last item starts at 340 and takes 8 bytes, which gives the 348 bytes of the table's
    // title.
    EXPECT_EQ(items.back().offset, 340u);

    const DecodedItem *clarifier = FindNamedItem(items, "Clarifier");
    ASSERT_NE(clarifier, nullptr);
    EXPECT_EQ(clarifier->offset, 272u);
    EXPECT_EQ(clarifier->shape, ItemShape::Offset);
    // The offset item keeps its upper bound first.
    EXPECT_EQ(clarifier->high, 9999);
    EXPECT_EQ(clarifier->low, -9999);
    EXPECT_EQ(clarifier->value, -300);
    EXPECT_EQ(clarifier->switchA, 1);
    EXPECT_EQ(clarifier->switchB, 0);

    const DecodedItem *frequency = FindNamedItem(items, "Frequency");
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->low, 0);
    EXPECT_EQ(frequency->high, 29999999);
    EXPECT_EQ(frequency->value, 14195000);
    EXPECT_EQ(FindNamedItem(items, "Vfo")->value, 1);
}

TEST(RecordDecoder, ShowsTheOfferedFt990ItemsWithTheirChoiceNames) {
    const auto record = TunedFt990Record();
    const auto items = DecodeRecord(Ft990Layout(), BytesOf(record));
    // With false as the last argument, items of kind 0 are left out, yet the rest keep their
    // numbers in the full record, so the list starts at 3. "Offered" in the title counts kinds 1
    // and 2 as well as 3. An item without a name shows "-", and a value without a choice name
    // stands alone.
    EXPECT_EQ(
        FormatRecord(Ft990Layout(), items, hostlib::testing::Ft990Strings(), false),
        "kov_ft99 record: 348 bytes, 21 items, 9 offered\n"
        "Item  Offset  Name       Shape   Kind  Bounds       Value\n"
        "   3      48  Filter     short      3  count 4      2 (500 Hz)\n"
        "   9     176  Frequency  range      3  0..29999999  14195000 Hz\n"
        "  10     200  Mode       short      3  count 11     1 (USB)\n"
        "  13     224  -          short      3  count 89     0\n"
        "  14     232  Vfo        short      3  count 2      1 (VFO B)\n"
        "  16     264  -          short      1  -            0\n"
        "  17     272  Clarifier  offset     2  -9999..9999  -300 Hz, switch A on, switch B off\n"
        "  19     324  -          short      3  count 2      0\n"
        "  20     332  -          short      3  count 2      0\n");
}

TEST(RecordDecoder, ShowsTheFt736RecordWithoutFt990Items) {
    const auto record = TunedFt736Record();
    const auto items = DecodeRecord(Ft736Layout(), BytesOf(record));
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(items.back().offset, 352u);
    EXPECT_EQ(FindNamedItem(items, "Clarifier"), nullptr);
    EXPECT_EQ(FindNamedItem(items, "Filter"), nullptr);
    EXPECT_EQ(items[16].offset, 272u); // a range item here, not the FT-990's offset item
    EXPECT_EQ(items[16].shape, ItemShape::Range);
    // Column widths follow the longest cell shown: Shape is narrower than in the FT-990 table, as
    // no "offset" appears, and Bounds is wider to fit 0..1299999999.
    EXPECT_EQ(FormatRecord(Ft736Layout(), items, hostlib::testing::Ft736Strings(), false),
              "kov_ft73 record: 360 bytes, 21 items, 4 offered\n"
              "Item  Offset  Name       Shape  Kind  Bounds         Value\n"
              "   5      80  -          range     1  -              0\n"
              "   9     176  Frequency  range     3  0..1299999999  145000000 Hz\n"
              "  10     200  Mode       short     3  count 6        4 (FM)\n"
              "  16     264  -          short     1  -              0\n");
}

TEST(RecordDecoder, ListsEveryItemOnRequest) {
    const auto record = TunedFt736Record();
    const auto items = DecodeRecord(Ft736Layout(), BytesOf(record));
    const std::string text =
        FormatRecord(Ft736Layout(), items, hostlib::testing::Ft736Strings(), true);
    // The title and the column headings make two lines, then comes one for each of the 21 items.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 21);
    // An item of kind 0 shows "-" as its value, where a plain item of kind 1 shows its number.
    EXPECT_NE(text.find("  21     352  -          short     0  -              -\n"),
              std::string::npos)
        << text;
}

TEST(RecordDecoder, StopsAtTheEndOfAShortRecord) {
    const auto record = TunedFt990Record();
    // Frequency starts at 176 and takes 24 bytes, so it just fits. Mode starts at 200 and is left
    // out.
    const auto items = DecodeRecord(Ft990Layout(), BytesOf(record).first(200));
    ASSERT_EQ(items.size(), 9u); // the frequency item ends at 200
    EXPECT_EQ(FindNamedItem(items, "Mode"), nullptr);
}

TEST(RecordDecoder, NamesOnlyChoicesThatHaveAName) {
    const StringTables strings = hostlib::testing::Ft990Strings();
    // Mode 11 has a name and 12 has none. A number outside the names, a table id of 0 or a module
    // without that table all fall back to the bare number.
    EXPECT_EQ(DescribeChoice(strings, kModeNamesId, 11), "11 (PKT(FM))");
    EXPECT_EQ(DescribeChoice(strings, kModeNamesId, 12), "12");
    EXPECT_EQ(DescribeChoice(strings, kModeNamesId, -1), "-1");
    EXPECT_EQ(DescribeChoice(strings, 0, 1), "1");
    EXPECT_EQ(DescribeChoice(hostlib::testing::Ft736Strings(), kFilterNamesId, 0), "0");
}

TEST(RecordDecoder, KnowsTheTwoModulesByName) {
    // Compares addresses, so the lookup must return the same layout object as the accessor, not an
    // equal copy.
    EXPECT_EQ(LayoutForModule("kov_ft99"), &Ft990Layout());
    EXPECT_EQ(LayoutForModule("kov_ft73"), &Ft736Layout());
    EXPECT_EQ(LayoutForModule("kov_ft1000"), nullptr);
    EXPECT_EQ(LayoutForModule(""), nullptr);
}

TEST(ChannelFields, TravelAtTheCarrierOffsets) {
    Ft990TransceiverRecord carrier{};
    // In order: frequency, clarifier offset, its two switches, mode and filter.
    WriteChannelFields({14195000, 300, 1, 0, 1, 2}, &carrier);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&carrier);
    int32_t at192 = 0, at284 = 0, at292 = 0, at204 = 0, at52 = 0;
    // Reading raw bytes pins the positions themselves; a check through the struct's members would
    // still pass if a field moved. Each offset lies inside its item: 192 in Frequency at 176, 284
    // and 292 in Clarifier at 272, 204 in Mode at 200, 52 in Filter at 48.
    std::memcpy(&at192, bytes + 192, 4);
    std::memcpy(&at284, bytes + 284, 4);
    std::memcpy(&at292, bytes + 292, 4);
    std::memcpy(&at204, bytes + 204, 4);
    std::memcpy(&at52, bytes + 52, 4);
    EXPECT_EQ(at192, 14195000);
    EXPECT_EQ(at284, 300);
    EXPECT_EQ(at292, 1);
    EXPECT_EQ(at204, 1);
    EXPECT_EQ(at52, 2);
    EXPECT_EQ(FormatChannelRow(5, ReadChannelFields(carrier), hostlib::testing::Ft990Strings()),
              "  5    14195000 Hz      300 Hz  on   off  1 (USB)           2 (500 Hz)\n");
}

TEST(Display, SMeterBar) {
    EXPECT_EQ(SMeterBar(0.0f), std::string("|") + std::string(40, ' ') + "|");
    EXPECT_EQ(SMeterBar(100.0f),
              std::string("|") + std::string(20, '#') + std::string(20, ' ') + "|");
    // Forty marks cover 200, so one mark stands for 5. This reading comes to 39.9993 marks and
    // must round up to 40; cutting off the fraction would lose the last one.
    EXPECT_EQ(SMeterBar(199.9965f), std::string("|") + std::string(40, '#') + "|");
    // Readings outside 0 to 200 are held to the ends, so the bar keeps its width.
    EXPECT_EQ(SMeterBar(-5.0f), SMeterBar(0.0f));
    EXPECT_EQ(SMeterBar(1e9f), SMeterBar(200.0f));
}

TEST(Display, SMeterReadingsWithScaleAndSUnits) {
    const hostlib::SMeterScale standard;
    // Unlike the bar, the printed number is not clamped: -3 stays -3.00, and only its S-unit stops
    // at S0.
    const std::pair<float, const char *> cases[] = {
        {0.0f, "0.00 of 200 (S0)"},
        {100.0f, "100.00 of 200 (S9)"},
        {200.0f, "200.00 of 200 (S9+60)"},
        {-3.0f, "-3.00 of 200 (S0)"},
    };
    for (const auto &[reading, text] : cases)
        EXPECT_EQ(DescribeSMeter(reading, standard), text) << reading;

    // A measured table moves the S-units, not the reading.
    std::string error;
    // Each point pairs a reading with a level counted from S9, so 50 now means S9, where the
    // standard scale needs 100.
    const auto measured = hostlib::SMeterScale::FromPoints({{0, -54}, {50, 0}, {200, 60}}, &error);
    ASSERT_TRUE(measured) << error;
    EXPECT_EQ(DescribeSMeter(50.0f, *measured), "50.00 of 200 (S9)");
    // The second argument is the least width of the row number: 7 is padded to three places, while
    // 12 below is not cut to one. The bar still follows the raw reading, so 50 gives 10 marks even
    // though the table calls it S9.
    EXPECT_EQ(FormatSMeterRow(7, 3, 50.0f, *measured),
              "  7   50.00  S9      |" + std::string(10, '#') + std::string(30, ' ') + "|\n");
    EXPECT_EQ(FormatSMeterRow(12, 1, 200.0f, standard),
              "12  200.00  S9+60   |" + std::string(40, '#') + "|\n");
}

} // namespace
} // namespace kovhost
