// The fixture of the end-to-end tests: one simulated radio per test, its
// trace shown when the test fails.
#ifndef KOV_TESTS_E2E_END_TO_END_TEST_H
#define KOV_TESTS_E2E_END_TO_END_TEST_H

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/loaded_module.h"
#include "tests/support/judged_run.h"
#include "tests/support/radiosim_process.h"

namespace e2e {

using testsupport::HeldUpForAReadTimeOut;
using testsupport::RunJudgedByTheRadio;

// A run that failed while the machine's load held the simulated radio up
// for a whole read time-out runs again (RunJudgedByTheRadio); no
// margin: the replies here go out at once, not at the wire's pace.
constexpr std::chrono::microseconds kNoMargin{0};

// The FT-990's opening frames ask for one pacing step between the bytes of
// the status reply; a step of 0 ms keeps the download fast where the line's
// timing is not what a test is about.
const std::vector<std::string> kNoPacingPause = {"--pace-step-ms", "0"};

inline std::vector<std::string> Options(std::vector<std::string> first,
                                        const std::vector<std::string> &more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The frames received, without the replies: "<- 00 00 00 00 10".
inline std::vector<std::string> FramesOf(const std::vector<std::string> &traffic) {
    std::vector<std::string> frames;
    for (const std::string &event : traffic)
        if (event.rfind("<- ", 0) == 0) frames.push_back(event);
    return frames;
}

// One of the two modules, with the radio it drives, for tests that hold for
// both; each instance has a port number of its own.
struct ModuleUnderTest {
    const char *name;
    const char *path;
    const char *radio;
    int port;
};

inline void PrintTo(const ModuleUnderTest &module, std::ostream *out) { *out << module.name; }

inline std::string ModuleName(const ::testing::TestParamInfo<ModuleUnderTest> &info) {
    return info.param.name;
}

// A host record that either module can fill.
union HostRecord {
    Ft990TransceiverRecord ft990;
    Ft736TransceiverRecord ft736;
};

// radiosim's seed text for FT-990 channels: {"vfo a", ...}, {"memory 5", ...}.
inline std::string Ft990Seed(const std::vector<std::pair<std::string, RadioChannel>> &channels) {
    std::string text;
    for (const auto &[head, c] : channels)
        text += head + " frequency " + std::to_string(c.frequency) + " mode " +
                std::to_string(c.mode) + " filter " + std::to_string(c.filter) + " clarifier " +
                std::to_string(c.clarifier) + " switch-a " + std::to_string(c.switchA) +
                " switch-b " + std::to_string(c.switchB) + "\n";
    return text;
}

class EndToEndTest : public ::testing::Test {
protected:
    // Starts radiosim for `radio` and points COM<port> at it; each test uses
    // a port number of its own.
    ::testing::AssertionResult StartRadio(const std::string &radio, int port,
                                          const std::vector<std::string> &lineOptions,
                                          const std::string &seedText = "") {
        radio_ = std::make_unique<RadioSimProcess>(radio, lineOptions, seedText);
        if (!radio_->Started()) return ::testing::AssertionFailure() << radio_->StartError();
        radio_->AssignPort(port);
        return ::testing::AssertionSuccess();
    }

    RadioSimProcess &Radio() { return *radio_; }

    void TearDown() override {
        if (HasFailure() && radio_ != nullptr && radio_->Started())
            std::cerr << "radiosim's trace:\n" << radio_->TraceText();
    }

private:
    std::unique_ptr<RadioSimProcess> radio_;
};

// What every FT-990 record must be whatever the line did to the status
// reply: the driver's fixed content, one of the two VFOs, and values that
// the block forms can carry.
inline void ExpectSaneFt990Record(const Ft990TransceiverRecord &record,
                                  const Ft990TransceiverRecord &openRecord) {
    EXPECT_TRUE(SameRecord(FixedContentOf(record), FixedContentOf(openRecord)));
    EXPECT_TRUE(record.Vfo.Value == 0 || record.Vfo.Value == 1) << record.Vfo.Value;
    EXPECT_GE(record.Frequency.Value, 0);
    EXPECT_GE(record.Mode.Value, 0);
    EXPECT_LE(record.Mode.Value, 255);
    EXPECT_GE(record.Filter.Value, 0);
    EXPECT_LE(record.Filter.Value, 255);
    EXPECT_GE(record.Clarifier.Value, -32768);
    EXPECT_LE(record.Clarifier.Value, 32767);
    EXPECT_TRUE(record.Clarifier.SwitchA == 0 || record.Clarifier.SwitchA == 1);
    EXPECT_TRUE(record.Clarifier.SwitchB == 0 || record.Clarifier.SwitchB == 1);
}

// A reading that a reply byte can give: 0..255 scaled.
inline void ExpectPossibleReading(float value) {
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, SMeterValue(255));
}

} // namespace e2e

#endif
