// The fixture of the kovd tests: a simulated radio, kovd serving it, and
// both processes' logs shown when a test fails.
#ifndef KOV_TESTS_KOVD_KOVD_TEST_H
#define KOV_TESTS_KOVD_KOVD_TEST_H

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/judged_run.h"
#include "tests/support/kovd_process.h"
#include "tests/support/line_client.h"
#include "tests/support/radiosim_process.h"

namespace kovdtest {

using testsupport::KovdProcess;
using testsupport::LineClient;
using testsupport::RigctlResult;
using testsupport::RunRigctl;
using testsupport::WaitUntilServing;

// The FT-990's pacing pause is 0 where the line's timing is not the point.
const std::vector<std::string> kQuickLine = {"--pace-step-ms", "0"};

class KovdTest : public ::testing::Test {
protected:
    ::testing::AssertionResult StartRadio(const std::string &radio,
                                          const std::vector<std::string> &options,
                                          const std::string &seed = "") {
        radioLaunch_ = {radio, options, seed};
        radio_ = std::make_unique<testsupport::RadioSimProcess>(radio, options, seed);
        if (!radio_->Started()) return ::testing::AssertionFailure() << radio_->StartError();
        return ::testing::AssertionSuccess();
    }

    // kovd on the radio's device with `module`, plus `more` arguments. Its
    // start reads the radio's whole status: when kovd does not start while
    // the machine's load held the radio up past a read time-out (its trace
    // says so), the radio and kovd are started afresh, saying so, up to
    // kJudgedRuns times in all. Nothing has reached the radio before kovd
    // serves, so the test itself is not repeated.
    ::testing::AssertionResult StartKovd(const std::string &module,
                                         const std::vector<std::string> &more = {}) {
        for (int run = 1;; ++run) {
            ::testing::AssertionResult started = StartKovdOn(module, radio_->Device(), more);
            if (started) return started;
            const std::string why = testsupport::HeldUpForAReadTimeOut(*radio_, {});
            if (why.empty() || run == testsupport::kJudgedRuns)
                return started << (why.empty() ? "" : "\n(the radio was held up: " + why + ")");
            std::cout << "[ REPEAT   ] kovd did not start, and the radio was held up by the "
                         "machine's load: "
                      << why << "; starting both again (run " << run + 1 << " of at most "
                      << testsupport::kJudgedRuns << ")" << std::endl;
            kovd_.reset();
            radio_.reset();
            if (::testing::AssertionResult radio =
                    StartRadio(radioLaunch_.radio, radioLaunch_.options, radioLaunch_.seed);
                !radio)
                return radio;
        }
    }

    ::testing::AssertionResult StartKovdOn(const std::string &module, const std::string &device,
                                           const std::vector<std::string> &more = {}) {
        std::vector<std::string> args = {"--module", module, "--device", device};
        args.insert(args.end(), more.begin(), more.end());
        kovd_ = std::make_unique<KovdProcess>(args);
        if (!kovd_->Started())
            return ::testing::AssertionFailure() << "kovd printed no address; its log:\n"
                                                 << kovd_->Log();
        return ::testing::AssertionSuccess();
    }

    testsupport::RadioSimProcess &Radio() { return *radio_; }
    KovdProcess &Kovd() { return *kovd_; }
    int Port() const { return kovd_->Port(); }

    void TearDown() override {
        if (!HasFailure()) return;
        if (kovd_ != nullptr) std::cerr << "kovd's log:\n" << kovd_->Log();
        if (radio_ != nullptr && radio_->Started())
            std::cerr << "radiosim's trace:\n" << radio_->TraceText();
    }

    struct RadioLaunch {
        std::string radio;
        std::vector<std::string> options;
        std::string seed;
    } radioLaunch_;
    std::unique_ptr<testsupport::RadioSimProcess> radio_;
    std::unique_ptr<KovdProcess> kovd_;
};

} // namespace kovdtest

#endif
