/*
 * Holds a downloaded FT-990 record against its bounds and checks both the verdict and the sentence
 * that explains it. A sound record is built once per case, one change is applied to it, and
 * PlausibleFt990Record must return true exactly when it leaves the explanation empty. Each bad
 * value is reported with the range it missed, so a case also pins where that range comes from.
 */
#include "tools/hostlib/status_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace hostlib {
namespace {

// An FT-990 record as the driver fills it after a good download.
Ft990TransceiverRecord GoodRecord() {
    // Members not named below stay zero.
    Ft990TransceiverRecord record{};
    // The 4 here and the 2 of the VFO are counts, so the highest values allowed are 3 and 1. A
    // mode of 11, by contrast, is itself still allowed.
    record.Filter = {KIND_OFFERED, 0, 4, 2};
    record.Frequency = {KIND_OFFERED, {}, 1, 0, 29999999, 14195000, 1, {}};
    record.Mode = {KIND_OFFERED, 0, 11, 1};
    record.Vfo = {KIND_OFFERED, 0, 2, 0};
    record.Clarifier = {KIND_CLARIFIER, 2, {}, 9999, -9999, -300, 1, {}, 1, 0};
    return record;
}

TEST(PlausibleFt990Record, EachValueMustLieWithinItsOwnBounds) {
    struct Case {
        const char *name;
        std::function<void(Ft990TransceiverRecord &)> change;
        const char *why; // "" when plausible
    };
    using R = Ft990TransceiverRecord;
    const Case cases[] = {
        {"a good download", [](R &) {}, ""},
        {"lowest frequency", [](R &r) { r.Frequency.Value = 0; }, ""},
        {"highest frequency", [](R &r) { r.Frequency.Value = 29999999; }, ""},
        {"frequency past the top", [](R &r) { r.Frequency.Value = 30000000; },
         "frequency 30000000 is outside 0..29999999"},
        {"garbled frequency", [](R &r) { r.Frequency.Value = 165165165; },
         "frequency 165165165 is outside 0..29999999"},
        {"negative frequency", [](R &r) { r.Frequency.Value = -1; },
         "frequency -1 is outside 0..29999999"},
        {"the record's own frequency bounds",
         [](R &r) {
             // Lowering the record's own limit makes a value fail that the usual 29999999 would
             // admit, so the bound has to be read from the record and not from a constant.
             r.Frequency.High = 1000000;
             r.Frequency.Value = 1000001;
         },
         "frequency 1000001 is outside 0..1000000"},
        {"last mode (PKT(FM))", [](R &r) { r.Mode.Value = 11; }, ""},
        {"mode past the last", [](R &r) { r.Mode.Value = 12; }, "mode 12 is outside 0..11"},
        {"mode byte 0xFF", [](R &r) { r.Mode.Value = 255; }, "mode 255 is outside 0..11"},
        {"last filter", [](R &r) { r.Filter.Value = 3; }, ""},
        {"filter past the count", [](R &r) { r.Filter.Value = 4; }, "filter 4 is outside 0..3"},
        {"negative filter", [](R &r) { r.Filter.Value = -1; }, "filter -1 is outside 0..3"},
        {"VFO B", [](R &r) { r.Vfo.Value = 1; }, ""},
        {"a third VFO", [](R &r) { r.Vfo.Value = 2; }, "VFO 2 is outside 0..1"},
        {"clarifier at its bounds", [](R &r) { r.Clarifier.Value = -9999; }, ""},
        {"clarifier past its bound", [](R &r) { r.Clarifier.Value = 10000; },
         "clarifier 10000 is outside -9999..9999"},
        {"everything wrong",
         [](R &r) {
             // Checking goes on after the first bad value: all five are reported, joined by
             // semicolons, in the order frequency, mode, filter, VFO, clarifier.
             r.Frequency.Value = 99999999;
             r.Mode.Value = 40;
             r.Filter.Value = 9;
             r.Vfo.Value = 7;
             r.Clarifier.Value = -20000;
         },
         "frequency 99999999 is outside 0..29999999; mode 40 is outside 0..11; filter 9 is "
         "outside 0..3; VFO 7 is outside 0..1; clarifier -20000 is outside -9999..9999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ft990TransceiverRecord record = GoodRecord();
        c.change(record);
        // Starts out filled so that a plausible record passes only if the call clears the text.
        std::string why = "left over";
        EXPECT_EQ(PlausibleFt990Record(record, &why), std::string(c.why).empty());
        EXPECT_EQ(why, c.why);
    }
}

TEST(PlausibleFt990Record, ARecordWithoutBoundsIsNotTakenOnTrust) {
    // All zero: what a host holds before any open. Zero counts admit no
    // filter or VFO at all.
    std::string why;
    // The zero frequency, mode and clarifier draw no complaint, as zero lies within their bounds
    // even here; only the two counted choices are named.
    EXPECT_FALSE(PlausibleFt990Record(Ft990TransceiverRecord{}, &why));
    EXPECT_EQ(why, "filter 0: the record offers no filter; VFO 0: the record offers no VFO");
}

} // namespace
} // namespace hostlib
