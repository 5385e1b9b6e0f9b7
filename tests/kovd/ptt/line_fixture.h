// A transmit line over the fake system, with what it reports kept.
#ifndef KOV_TESTS_KOVD_PTT_LINE_FIXTURE_H
#define KOV_TESTS_KOVD_PTT_LINE_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/kovd/ptt/fake_system.h"
#include "tests/support/temp_folder.h"
#include "tools/kovd/ptt/transmit_line.h"

namespace kovd::ptt {

using Lines = std::vector<std::string>;

// A parameterised case's name, from its `name` field.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case> &param) {
    return param.param.name;
}

class LineFixture {
public:
    LineHooks Hooks() {
        return {&fake, [this](const std::string &text) { reports.push_back(text); }};
    }

    // Opens the line that `text` names (a --ptt value) over the fake.
    std::unique_ptr<TransmitLine> OpenLine(const std::string &text, bool invert = false,
                                           const std::string &catDevice = "") {
        std::string error;
        std::optional<LineSetting> setting = ParseLineSetting(text, &error);
        EXPECT_TRUE(setting) << error;
        if (!setting) return nullptr;
        setting->invert = invert;
        why.clear();
        return TransmitLine::Open(*setting, catDevice, &why, Hooks());
    }

    // Nothing left open, and every call went to the descriptor opened.
    void ExpectAllClosed() const {
        EXPECT_TRUE(fake.OpenFds().empty());
        EXPECT_EQ(fake.StrayCalls(), 0);
    }

    FakeSystem fake;
    Lines reports;
    std::string why;
};

using testsupport::TempFolder;

} // namespace kovd::ptt

#endif
