// The text forms kovhost prints of the transceiver record, its items, memory
// channels, string tables and S-meter readings.
#ifndef KOVHOST_RECORD_FORMAT_H
#define KOVHOST_RECORD_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/kov_driver.h"
#include "tools/hostlib/error_text.h"
#include "tools/hostlib/record_layout.h"
#include "tools/hostlib/smeter_scale.h"
#include "tools/hostlib/string_tables.h"

namespace kovhost {

using hostlib::ChannelFields;
using hostlib::DecodedItem;
using hostlib::DecodeRecord;
using hostlib::DescribeError;
using hostlib::ErrorMeaning;
using hostlib::FindNamedItem;
using hostlib::Ft736Layout;
using hostlib::Ft990Layout;
using hostlib::ItemShape;
using hostlib::kFilterNamesId;
using hostlib::kModeNamesId;
using hostlib::kVfoNamesId;
using hostlib::LayoutForModule;
using hostlib::ReadChannelFields;
using hostlib::RecordLayout;
using hostlib::ShapeName;
using hostlib::StringEntry;
using hostlib::StringTables;
using hostlib::WriteChannelFields;

// "1 (USB)", or "12" when the choice has no name.
std::string DescribeChoice(const StringTables &strings, uint32_t firstChoiceId, int32_t value);

std::string DescribeHertz(int32_t hertz);

// "Label:" padded to a column, the value, a newline.
std::string Labelled(const std::string &label, const std::string &value);
const char *OnOff(int32_t flag);

// The value column of an item: "14195000 Hz", "1 (USB)", "0 Hz, switch A off, switch B off".
std::string DescribeItemValue(const DecodedItem &item, const StringTables &strings);

// The bounds column: "count 4", "0..29999999", "-9999..9999", "-".
std::string DescribeItemBounds(const DecodedItem &item);

// The table of the record's items; offered items only unless allItems.
std::string FormatRecord(const RecordLayout &layout, const std::vector<DecodedItem> &items,
                         const StringTables &strings, bool allItems);

// Label and value lines of the named items that are offered ("Frequency:  14195000 Hz").
std::string FormatNamedValues(const std::vector<DecodedItem> &items, const StringTables &strings);

std::string FormatChannel(int channel, const ChannelFields &fields, const StringTables &strings);
std::string ChannelTableHeader();
std::string FormatChannelRow(int channel, const ChannelFields &fields, const StringTables &strings);

// The string tables as a table of bundle, code page, id and text.
std::string FormatStringTables(const StringTables &strings);

// A text bar for an S-meter reading (0 to 200): "|#####     |".
std::string SMeterBar(float reading);
std::string DescribeReading(float reading); // "100.00"
// "100.00 of 200 (S9)": the reading on its scale, and in S-units.
std::string DescribeSMeter(float reading, const hostlib::SMeterScale &scale);
// One line of an S-meter poll: number, reading, S-units, bar.
std::string FormatSMeterRow(int number, size_t numberWidth, float reading,
                            const hostlib::SMeterScale &scale);

} // namespace kovhost

#endif
